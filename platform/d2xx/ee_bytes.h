// The FT232R's 128-byte internal EEPROM as the driver holds it: the bytes,
// and their 64 little-endian words. What the rules make of them is
// ee_image.h's; this is for the code that only carries an image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace d2xx::eeprom {

constexpr std::size_t kImageSize = 128;
constexpr std::size_t kWordCount = kImageSize / 2;
using Image = std::array<std::uint8_t, kImageSize>;

// Word `index` (0..63) of an image, little-endian as the chip stores it,
// and storing one: the one place the image's words are packed.
std::uint16_t word(const Image& image, std::size_t index);
void setWord(Image& image, std::size_t index, std::uint16_t value);

}  // namespace d2xx::eeprom
