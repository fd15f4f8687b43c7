// The location id of our backends (the simulated bus and libusb): where a
// device is plugged in, as one DWORD for FT_OpenEx and FT_ListDevices.
//
//   bits 31..25  the USB bus number, 1 to 127
//   bits 24..0   the port path from the root hub, up to five ports of five
//                bits each (1 to 31), the first port in bits 24..20, unused
//                fields 0
//
// So bus 1, ports 2 then 3 (Linux names the device 1-2.3) is
// (1 << 25) | (2 << 20) | (3 << 15) = 0x02218000. A place outside that range
// (a deeper hub chain, a port above 31, a bus above 127) has no location id:
// it lists as 0, and 0 opens nothing. The vendor's library on Windows has
// its own format; a program shows that one as the number it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "d2xx.h"

namespace d2xx::location {

constexpr std::size_t kMaxPorts = 5;

struct Place {
    int bus = 0;
    std::vector<int> ports;  // from the root hub down
    bool operator==(const Place&) const = default;
};

// The location id of a place, or 0 when it has none.
DWORD encode(const Place& place);

// The place a location id names; nothing for 0 or a malformed id.
std::optional<Place> decode(DWORD location);

// "1-2.3": bus, dash, ports joined by dots (as Linux names USB devices).
std::string format(const Place& place);

// The inverse of format(); nothing for text of another shape.
std::optional<Place> parse(const std::string& text);

}  // namespace d2xx::location
