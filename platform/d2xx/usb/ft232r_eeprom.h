// The FT232R's internal EEPROM over USB: word reads (vendor request 0x90)
// and word writes (0x91) on an open device handle, and the latency timer
// (0x0A reads it, 0x09 sets it). The order, retries, undoing and the
// latency timer's part in the writes are the shared ones of ee_program.h.
#pragma once

#include <cstdint>

#include "d2xx.h"
#include "word_port.h"

struct libusb_device_handle;

namespace d2xx::usb::ft232r {

class EepromPort final : public eeprom::WordPort {
public:
    // `sioIndex` is the interface index FTDI's serial requests address.
    EepromPort(libusb_device_handle* device, int sioIndex) : device_(device), sioIndex_(sioIndex) {}

    // A stalled or short read is FT_EEPROM_READ_FAILED, a stalled write
    // FT_EEPROM_WRITE_FAILED, an unplugged chip FT_DEVICE_NOT_FOUND.
    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override;
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override;
    FT_STATUS readLatencyTimer(std::uint8_t& milliseconds) override;
    FT_STATUS writeLatencyTimer(std::uint8_t milliseconds) override;

private:
    std::uint16_t sioIndex() const { return static_cast<std::uint16_t>(sioIndex_); }

    libusb_device_handle* device_;
    int sioIndex_;
};

}  // namespace d2xx::usb::ft232r
