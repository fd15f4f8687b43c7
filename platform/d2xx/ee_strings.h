// String descriptors in the FT232R image (private to the codec).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "ee_image.h"

namespace d2xx::eeprom::detail {

// The strings the chip stores, in the order they are laid out.
using StoredStrings = std::array<std::string, 3>;  // manufacturer, description, serial
constexpr std::size_t kManufacturer = 0;
constexpr std::size_t kDescription = 1;
constexpr std::size_t kSerialNumber = 2;

// The Windows-1252 text of the descriptor referenced by the (offset, length)
// pair at `refOffset`, or nothing if the reference or the descriptor is
// malformed: outside the string area, overlapping the checksum, odd or short
// length, a length that disagrees with bLength, or a type other than string.
std::optional<std::string> readStringDescriptor(const Image& image, std::size_t refOffset);

// Whether the three strings fit the string area as descriptors.
bool stringsFit(const StoredStrings& strings);

// Rewrite the string area: the three descriptors back to back from its
// start, their references, and zeros after them. Requires stringsFit().
void layStrings(Image& image, const StoredStrings& strings);

}  // namespace d2xx::eeprom::detail
