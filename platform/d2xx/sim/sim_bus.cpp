#include "sim_bus.h"

#include <algorithm>

#include "driver_core.h"
#include "ee_image.h"
#include "entry_faults.h"
#include "location_id.h"
#include "sim_state.h"

namespace d2xx::sim {
namespace detail {

Bus& bus() {
    static Bus instance;
    return instance;
}

std::vector<ChipId> attachedChips() {
    std::vector<ChipId> ids;
    const auto& chips = bus().chips;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (chips[i].attached) ids.push_back(static_cast<ChipId>(i));
    }
    std::stable_sort(ids.begin(), ids.end(), [&](ChipId a, ChipId b) {
        return chips[static_cast<std::size_t>(a)].pluggedInAs <
               chips[static_cast<std::size_t>(b)].pluggedInAs;
    });
    return ids;
}

}  // namespace detail

namespace {

detail::Chip& chipAt(ChipId chip) { return detail::bus().chips.at(static_cast<std::size_t>(chip)); }

}  // namespace

void reset() {
    // Handles on the old bus's chips go with it.
    core::resetToStartUp();
    core::clearEntryFaults();
    const std::size_t generation = detail::bus().generation + 1;
    detail::bus() = detail::Bus{};
    detail::bus().generation = generation;
}

ChipId attach(const eeprom::Image& image) {
    const ChipId id = attach(image, enumerationOf(image));
    chipAt(id).fixedEnumeration = false;
    return id;
}

ChipId attach(const eeprom::Image& image, const Enumeration& enumeration) {
    auto& b = detail::bus();
    const auto n = static_cast<int>(b.chips.size());
    detail::Chip chip;
    chip.eeprom.setImage(image);
    chip.enumeration = enumeration;
    chip.fixedEnumeration = true;
    chip.location = location::encode({1 + n / 31, {1 + n % 31}});
    chip.pluggedInAs = b.plugIns++;
    b.chips.push_back(chip);
    return static_cast<ChipId>(n);
}

void detach(ChipId chip) { chipAt(chip).attached = false; }

void refuseOpen(ChipId chip, std::optional<Refusal> refusal) {
    chipAt(chip).refusal = std::move(refusal);
}

void plugInAt(ChipId chip, DWORD where) {
    detail::Chip& c = chipAt(chip);
    c.attached = true;
    c.eeprom.powerUp();
    if (where != 0) c.location = where;
    if (!c.fixedEnumeration) c.enumeration = enumerationOf(c.eeprom.image());
    c.pluggedInAs = detail::bus().plugIns++;
}

DWORD location(ChipId chip) { return chipAt(chip).location; }

eeprom::Image image(ChipId chip) { return chipAt(chip).eeprom.image(); }

void failNext(Call call, FT_STATUS status) { core::failNextCall(call, status); }

void setWritesDoNotStick(ChipId chip, bool doNotStick) {
    chipAt(chip).eeprom.setWritesDoNotStick(doNotStick);
}

void vanishAfterWrites(ChipId chip, std::size_t words) {
    // The last of them lands, then the chip is gone; none at all: the next
    // write finds it gone.
    if (words == 0) {
        failRequests(chip, Request::EepromWrite, 0, Fault::Unplug);
    } else {
        failRequests(chip, Request::EepromWrite, words - 1, Fault::UnplugAfter);
    }
}

void setChipModel(ChipId chip, ChipModel model, std::uint16_t powerUpLatch) {
    chipAt(chip).eeprom.setModel(model, powerUpLatch);
}

void setTearPattern(ChipId chip, TearPattern pattern) {
    chipAt(chip).eeprom.setTearPattern(pattern);
}

void failRequests(ChipId chip, Request kind, std::size_t passBefore, Fault fault, bool persistent) {
    chipAt(chip).eeprom.failRequests(kind, passBefore, fault, persistent);
}

void clearFaults(ChipId chip) { chipAt(chip).eeprom.clearFaults(); }

std::size_t requestCount(ChipId chip, Request kind) { return chipAt(chip).eeprom.requests(kind); }

std::size_t callCount(Call call) { return core::callCount(call); }

std::size_t wordsWritten() { return detail::bus().wordsWritten; }

std::size_t openHandleCount() { return detail::bus().openChips; }

}  // namespace d2xx::sim
