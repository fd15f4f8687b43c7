// The vendor library's location ids, shown as the number they are.
#include "location_text.h"

namespace cli {

std::string LocationText(DWORD location) { return LocationIdText(location); }

std::optional<DWORD> ParseLocation(const std::string& text) { return ParseLocationId(text); }

const char* LocationFormHelp() {
    return "the driver's location id as `list` shows it, e.g. 0x00002113";
}

}  // namespace cli
