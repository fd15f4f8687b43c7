#include "inventory.h"

#include "ControllerRule.h"
#include "location_text.h"

namespace cli {

std::string Found::serialNumber() const {
    return read && !reading.failure && !reading.facts.serialNumber.empty()
               ? reading.facts.serialNumber
               : device.serialNumber;
}

std::string Found::description() const {
    return read && !reading.failure && !reading.facts.description.empty()
               ? reading.facts.description
               : device.description;
}

void ReadFound(Found& found, ProgressBar& progress) {
    const std::string where = LocationText(found.device.location);
    found.reading = workflow::ReadAt(found.device, [&](std::size_t words) {
        progress.Show(where, "reading", words, d2xx::eeprom::kWordCount);
    });
    found.read = true;
    progress.Clear();
}

Inventory TakeInventory(ProgressBar& progress, Reading what) {
    Inventory inventory;
    std::vector<device::AttachedDevice> devices;
    inventory.failure = device::ListAttachedDevices(devices);
    for (auto& attached : devices) {
        Found found{std::move(attached), {}};
        switch (workflow::KindOf(found.device)) {
            case workflow::DeviceKind::Other:
                // Left out, unopened.
                found.reading.facts = workflow::NotAController(found.device);
                inventory.others.push_back(std::move(found));
                break;
            case workflow::DeviceKind::Controller:
                if (what == Reading::EveryController) ReadFound(found, progress);
                inventory.controllers.push_back(std::move(found));
                break;
            case workflow::DeviceKind::PerhapsCutShort:
                ReadFound(found, progress);
                if (!found.reading.failure && workflow::IsCutShortController(found.reading.image)) {
                    inventory.controllers.push_back(std::move(found));
                } else {
                    // Read, and not ours: no controller state, and said why.
                    const std::string seen =
                        found.reading.failure
                            ? "could not be read: " + device::Describe(*found.reading.failure)
                            : std::string("its EEPROM reads ") +
                                  workflow::StateName(found.reading.facts.state) +
                                  (found.reading.facts.reason.empty()
                                       ? ""
                                       : ": " + found.reading.facts.reason);
                    found.reading.facts = workflow::NotAController(found.device);
                    found.reading.facts.reason += " (" + seen + ")";
                    inventory.others.push_back(std::move(found));
                }
                break;
        }
    }
    return inventory;
}

}  // namespace cli
