// Our driver backends' locations (location_id.h) as bus and port path.
#include "location_id.h"
#include "location_text.h"

namespace cli {

std::string LocationText(DWORD location) {
    if (const auto place = d2xx::location::decode(location)) return d2xx::location::format(*place);
    return LocationIdText(location);
}

std::optional<DWORD> ParseLocation(const std::string& text) {
    if (const auto place = d2xx::location::parse(text)) {
        const DWORD id = d2xx::location::encode(*place);
        if (id != 0) return id;
        return std::nullopt;
    }
    return ParseLocationId(text);
}

const char* LocationFormHelp() {
    return "bus and port path as `list` shows it, e.g. 1-2.3 (bus 1, port 2, then port 3 of "
           "the hub there)";
}

}  // namespace cli
