// What an upgrade that met a fault left on the chip: the image as read, the
// exact upgrade, the interrupted state a read recognises (the new id under
// the old checksum), a torn id pair under the old checksum (words 2-3 hold
// something else, as a write cut off mid-cell leaves them; a read
// recognises that too), or anything else, which must never happen.
#pragma once

#include <cstddef>
#include <ostream>

#include "chip_images.h"
#include "ee_image.h"

namespace testsupport {

enum class ChipState { AsRead, Upgraded, Interrupted, TornId, Other };

inline void PrintTo(ChipState state, std::ostream* os) {
    constexpr const char* kNames[] = {"as read", "upgraded", "interrupted", "torn id",
                                      "something else"};
    *os << kNames[static_cast<int>(state)];
}

// Whether `state` is one a read recognises and the next upgrade finishes.
inline bool IsRecognised(ChipState state) { return state != ChipState::Other; }

// `original` is an old controller's image (product id 0xD4C0).
inline ChipState Classify(const d2xx::eeprom::Image& original, const d2xx::eeprom::Image& now) {
    if (now == original) return ChipState::AsRead;
    if (now == UpgradedImage(original)) return ChipState::Upgraded;
    if (now == InterruptedImage(original)) return ChipState::Interrupted;
    // Only the id pair (bytes 4..7) differs, the checksum still the original's.
    for (std::size_t at = 0; at < now.size(); ++at) {
        if ((at < 4 || at >= 8) && now[at] != original[at]) return ChipState::Other;
    }
    return ChipState::TornId;
}

}  // namespace testsupport
