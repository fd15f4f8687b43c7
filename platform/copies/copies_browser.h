// The page's copies of an upgrade's image (write_copies.h), in its origin's
// local storage: one entry per image, its 128 bytes in hex, written before
// the first write to the chip and removed once the chip stands on its own.
// The browser keeps local storage on the disk for the origin; the page
// cannot ask it to sync sooner.
#pragma once

#include "write_copies.h"

namespace copies {

class CopiesInBrowser final : public d2xx::eeprom::WriteCopies {
public:
    bool keep(const d2xx::eeprom::Image& target) override;
    std::vector<d2xx::eeprom::Image> kept() override;
    void forget(const d2xx::eeprom::Image& target) override;
};

}  // namespace copies
