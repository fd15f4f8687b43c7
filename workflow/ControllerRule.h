// Which devices are our controllers: the one rule the command line, the
// page's chooser and the windows all go by.
//
// A controller is an FT232R that enumerates as 0403:d4c0 (the old
// configuration), or as 0403:6001 with the controllers' serial number
// (upgraded), or one whose upgrade was cut short: its checksum is wrong, so
// it enumerates as the FT232R's defaults (0403:6001, no serial number), and
// only its EEPROM tells it is ours (the EEPROM rules' isInterruptedUpgradeOf,
// with the copies kept off the chip while upgrades were written).
// Everything else is another FTDI device: never counted as a controller,
// never written, and not opened for its EEPROM when what it reports unopened
// already shows it is not ours.
#pragma once

#include <cstdint>
#include <string>

#include "AttachedDevices.h"
#include "ee_bytes.h"

namespace workflow {

enum class DeviceKind {
    Controller,       // ours, by what it reports unopened
    PerhapsCutShort,  // ours only if its EEPROM holds an upgrade of ours cut short
    Other,            // another FTDI device, or another kind of chip
};

// `serialNumber` as the device reports it (UTF-8); empty when it reports
// none.
DeviceKind KindOf(std::uint16_t vendorId, std::uint16_t productId, bool isFt232r,
                  const std::string& serialNumber);
DeviceKind KindOf(const device::AttachedDevice& device);

// For a device that is PerhapsCutShort: whether the image read from it
// makes it ours.
bool IsCutShortController(const d2xx::eeprom::Image& image);

}  // namespace workflow
