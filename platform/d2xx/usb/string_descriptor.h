// USB string descriptors as a device sends them, checked strictly. Pure
// functions, no I/O: a device is free to send anything, so every length in
// the descriptor is checked against the bytes that actually arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace d2xx::usb {

// The first language id of string descriptor 0, or nothing if the
// descriptor is malformed: fewer than 4 bytes, bLength below 4, odd, or
// different from the bytes received, or a type other than string.
std::optional<std::uint16_t> parseLanguageDescriptor(std::span<const std::uint8_t> received);

// The UTF-16 text of a string descriptor, or nothing if it is malformed:
// bLength 0 or 1, odd, or different from the bytes received (a descriptor
// cut short or padded is no descriptor), or a type other than string.
// bLength 2 is a valid empty string.
std::optional<std::u16string> parseStringDescriptor(std::span<const std::uint8_t> received);

// A string descriptor's text as the driver API's 8-bit Windows-1252 text.
// Characters outside Windows-1252, and NUL (which would cut the caller's C
// string short), read as '?'.
std::string descriptorTextToCp1252(const std::u16string& text);

}  // namespace d2xx::usb
