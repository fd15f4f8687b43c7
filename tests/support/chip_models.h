// Names for the chip models and tear patterns in parameterised tests'
// names: each model's own name, as an identifier ("pair latch" is
// PairLatch).
#pragma once

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "chip_eeprom.h"

namespace testsupport {

inline std::string Identifier(const char* words) {
    std::string out;
    bool capital = true;
    for (const char* c = words; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
            capital = true;
            continue;
        }
        out += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        capital = false;
    }
    return out;
}

inline std::string Identifier(d2xx::sim::ChipModel model) {
    return Identifier(d2xx::sim::name(model));
}

// The models on which an upgrade word by word can land at all.
inline std::vector<d2xx::sim::ChipModel> ModelsThatConfirmWrites() {
    std::vector<d2xx::sim::ChipModel> models;
    for (const auto model : d2xx::sim::kChipModels) {
        if (d2xx::sim::confirmsWrites(model)) models.push_back(model);
    }
    return models;
}

}  // namespace testsupport

namespace d2xx::sim {

inline void PrintTo(ChipModel model, std::ostream* os) { *os << name(model); }

}  // namespace d2xx::sim
