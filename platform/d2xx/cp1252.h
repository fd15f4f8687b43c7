// The Windows-1252 code page, the 8-bit text of the driver API.
#pragma once

#include <cstdint>
#include <optional>

namespace d2xx::cp1252 {

// The Unicode code point of a Windows-1252 byte. The five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// of the same value, as Windows' own conversion does.
char32_t toCodePoint(std::uint8_t byte);

// The Windows-1252 byte of a code point, or nothing if it has none.
std::optional<std::uint8_t> fromCodePoint(char32_t codePoint);

}  // namespace d2xx::cp1252
