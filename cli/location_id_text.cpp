// The "0x" form of a location id, shared by both builds.
#include <cctype>
#include <cstdio>

#include "location_text.h"

namespace cli {

std::string LocationIdText(DWORD location) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(location));
    return text;
}

std::optional<DWORD> ParseLocationId(const std::string& text) {
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' ||
        (text[1] != 'x' && text[1] != 'X')) {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c)) return std::nullopt;
        value = value * 16 +
                static_cast<unsigned long>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    if (value == 0) return std::nullopt;
    return static_cast<DWORD>(value);
}

}  // namespace cli
