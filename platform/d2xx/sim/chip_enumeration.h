// What an FT232R reports when it is plugged in: its ids and strings, as the
// simulated bus lists a chip and as a simulated browser's device enumerates.
#pragma once

#include <cstdint>
#include <string>

#include "ee_bytes.h"
#include "ft232r.h"

namespace d2xx::sim {

// Strings are the driver's 8-bit text; empty when the chip reports none.
struct Enumeration {
    std::string description;
    std::string serialNumber;
    std::uint16_t vendorId = ft232r::kVendorId;
    std::uint16_t productId = ft232r::kNewProductId;
    std::uint16_t bcdDevice = ft232r::kBcdDevice;
};

// As a real chip enumerates from its EEPROM: the ids and strings the image
// holds, and no serial number when the image disables it. A blank or
// corrupt EEPROM makes it fall back to built-in ids (0403:6001) and, here,
// empty strings.
Enumeration enumerationOf(const eeprom::Image& image);

}  // namespace d2xx::sim
