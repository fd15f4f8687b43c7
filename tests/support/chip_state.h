// What an upgrade that met a fault left on the chip, told from the words
// the upgrade writes (2, 3, 62 and 63), independently of the rules that
// read it:
//  - as read, or exactly upgraded;
//  - the interrupted state (the new id under the old checksum), or a torn
//    id pair under the old checksum (words 2-3 hold something else, as a
//    write cut off mid-cell leaves them);
//  - the old id under the new checksum (the id pair's commit lost in the
//    cells of a chip that confirmed it from a copy), or the new id pair
//    and checksum with word 62 holding the new id (both its writes lost, a
//    stale latch committed);
//    each of these a read recognises from the chip alone;
//  - anything else within those four words, which only a copy kept off the
//    chip while it was written vouches for;
//  - damage anywhere else, which must never happen.
#pragma once

#include <cstddef>
#include <ostream>

#include "chip_images.h"
#include "ee_bytes.h"

namespace testsupport {

enum class ChipState {
    AsRead,
    Upgraded,
    Interrupted,
    TornId,
    OldIdNewChecksum,
    StaleWord62,
    NeedsCopy,
    Other
};

inline void PrintTo(ChipState state, std::ostream* os) {
    constexpr const char* kNames[] = {"as read",
                                      "upgraded",
                                      "interrupted",
                                      "torn id",
                                      "the old id under the new checksum",
                                      "a stale word 62",
                                      "cut short where only a copy vouches",
                                      "something else"};
    *os << kNames[static_cast<int>(state)];
}

// Whether `state` is one a read recognises and the next upgrade finishes,
// the copy kept while it was written there or not.
inline bool IsRecognised(ChipState state, bool copyKept) {
    return state != ChipState::Other && (state != ChipState::NeedsCopy || copyKept);
}
inline bool IsRecognised(ChipState state) { return IsRecognised(state, false); }

// Whether `state` is one the next upgrade finishes (not the upgrade itself).
inline bool IsCutShort(ChipState state) {
    return state != ChipState::AsRead && state != ChipState::Upgraded && state != ChipState::Other;
}

// `original` is an old controller's image (product id 0xD4C0).
inline ChipState Classify(const d2xx::eeprom::Image& original, const d2xx::eeprom::Image& now) {
    namespace eeprom = d2xx::eeprom;
    const eeprom::Image upgraded = UpgradedImage(original);
    if (now == original) return ChipState::AsRead;
    if (now == upgraded) return ChipState::Upgraded;
    if (now == InterruptedImage(original)) return ChipState::Interrupted;
    for (std::size_t index = 0; index < eeprom::kWordCount; ++index) {
        const bool written = index == 2 || index == 3 || index == 62 || index == 63;
        if (!written && eeprom::word(now, index) != eeprom::word(original, index)) {
            return ChipState::Other;
        }
    }
    const auto same = [&](const eeprom::Image& image, std::size_t index) {
        return eeprom::word(now, index) == eeprom::word(image, index);
    };
    if (same(original, 62) && same(original, 63)) return ChipState::TornId;
    if (same(original, 2) && same(original, 3) && same(upgraded, 62) && same(upgraded, 63)) {
        return ChipState::OldIdNewChecksum;
    }
    if (same(upgraded, 2) && same(upgraded, 3) && eeprom::word(now, 62) == 0x6001 &&
        same(upgraded, 63)) {
        return ChipState::StaleWord62;
    }
    return ChipState::NeedsCopy;
}

}  // namespace testsupport
