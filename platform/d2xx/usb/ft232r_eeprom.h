// The FT232R's internal EEPROM over USB: word reads (vendor request 0x90)
// and word writes (0x91) on an open device handle.
#pragma once

#include <cstdint>
#include <vector>

#include "d2xx.h"
#include "ee_image.h"

struct libusb_device_handle;

namespace d2xx::usb::ft232r {

// Read the 64 user words. A refused read is FT_EEPROM_READ_FAILED, an
// unplugged chip FT_DEVICE_NOT_FOUND.
FT_STATUS readImage(libusb_device_handle* device, eeprom::Image& out);

// Read the 64 words back after programming: any failure to read them
// means the write cannot be confirmed.
FT_STATUS readBack(libusb_device_handle* device, eeprom::Image& out);

// The words that will be written to take the EEPROM from `current` to
// `target`: every word pair (2k, 2k+1) that holds a difference, even word
// first. Word addresses, ascending.
std::vector<std::uint16_t> plannedWrites(const eeprom::Image& current, const eeprom::Image& target);

// Take the EEPROM from `current` (what the last read returned) to `target`:
// the chip's write preamble, then the planned word writes. Stops at the
// first failure; the EEPROM may then hold part of the change.
// `sioIndex` is the interface index FTDI's serial requests address.
FT_STATUS writeChanges(libusb_device_handle* device, int sioIndex, const eeprom::Image& current,
                       const eeprom::Image& target);

}  // namespace d2xx::usb::ft232r
