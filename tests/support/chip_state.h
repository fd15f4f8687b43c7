// What an upgrade that met a fault left on the chip: the image as read, the
// exact upgrade, the one interrupted state a read recognises (the new id
// under the old checksum), or anything else, which must never happen.
#pragma once

#include <ostream>

#include "ee_image.h"

namespace testsupport {

enum class ChipState { AsRead, Upgraded, Interrupted, Other };

inline void PrintTo(ChipState state, std::ostream* os) {
    constexpr const char* kNames[] = {"as read", "upgraded", "interrupted", "something else"};
    *os << kNames[static_cast<int>(state)];
}

// `original` is an old controller's image (product id 0xD4C0).
inline ChipState Classify(const d2xx::eeprom::Image& original, const d2xx::eeprom::Image& now) {
    auto withNewId = original;
    withNewId[4] = 0x01;
    withNewId[5] = 0x60;
    auto upgraded = withNewId;
    d2xx::eeprom::sealChecksum(upgraded);
    if (now == original) return ChipState::AsRead;
    if (now == upgraded) return ChipState::Upgraded;
    if (now == withNewId) return ChipState::Interrupted;  // checksum still the original's
    return ChipState::Other;
}

}  // namespace testsupport
