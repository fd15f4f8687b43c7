// Which bytes of an EEPROM image changed.
#pragma once

#include <vector>

#include "ee_bytes.h"

namespace testsupport {

inline std::vector<std::size_t> ChangedBytes(const d2xx::eeprom::Image& before,
                                             const d2xx::eeprom::Image& after) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(i);
    return changed;
}

// Bytes 4-5 (the product id) and 126-127 (the checksum word).
inline const std::vector<std::size_t> kProductIdAndChecksum = {4, 5, 126, 127};

}  // namespace testsupport
