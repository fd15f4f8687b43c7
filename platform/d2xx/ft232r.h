// The FT232R as this driver meets it on the bus: the ids it enumerates
// with, the one the controllers' upgrade writes, and the vendor requests
// (FTDI's SIO protocol) that reach its EEPROM. Every backend and layer takes
// these numbers from here.
#pragma once

#include <cstdint>
#include <string_view>

#include "thermaport_config.h"

namespace d2xx::ft232r {

// FTDI's USB vendor id.
constexpr std::uint16_t kVendorId = 0x0403;

// The controllers' two product ids: the old configuration, served only by
// the controllers' own driver, and the generic one the upgrade writes (also
// what a blank or corrupt FT232R enumerates with).
constexpr std::uint16_t kOldProductId = 0xD4C0;
constexpr std::uint16_t kNewProductId = 0x6001;

// The USB serial number every controller carries in its EEPROM, fixed
// when the program is built: with FTDI's vendor id, what tells one of the
// controllers from any other FT232R.
constexpr std::string_view kControllerSerialNumber = THERMAPORT_CONTROLLER_SERIAL;

// bcdDevice of the FT232R: how a device says it is one without being opened.
constexpr std::uint16_t kBcdDevice = 0x0600;

// bmRequestType of FTDI's vendor requests to the device, out and in. They
// need no claimed interface.
constexpr std::uint8_t kVendorOut = 0x40;
constexpr std::uint8_t kVendorIn = 0xC0;

// The EEPROM's word requests: wIndex is the word address; a write carries
// the word in wValue, a read answers it in two bytes, little-endian.
constexpr std::uint8_t kReadEeprom = 0x90;
constexpr std::uint8_t kWriteEeprom = 0x91;

// The serial engine's latency timer (wValue the milliseconds; a read answers
// one byte), addressed at interface A (wIndex 1) on a single-port chip.
constexpr std::uint8_t kSetLatencyTimer = 0x09;
constexpr std::uint8_t kGetLatencyTimer = 0x0A;
constexpr std::uint16_t kInterfaceA = 1;

// Whether a device with these ids could be one of the controllers, in
// either configuration. Known from its descriptors, without opening it.
constexpr bool couldBeController(std::uint16_t vendorId, std::uint16_t productId, bool isFt232r) {
    return isFt232r && vendorId == kVendorId &&
           (productId == kOldProductId || productId == kNewProductId);
}

}  // namespace d2xx::ft232r
