// Choosing: the options turned into the devices a command acts on. Every
// command that acts on controllers (upgrade, upgrade --all, upgrade --watch
// at each look, dump) chooses here, and only here.
#include <algorithm>

#include "ControllerRule.h"
#include "Guidance.h"
#include "command.h"
#include "location_text.h"
#include "thermaport_config.h"

namespace cli {
namespace {

// A serial number as the FT232R can hold it: 1 to 15 printable ASCII
// characters.
bool wellFormedSerial(const std::string& serial) {
    return !serial.empty() && serial.size() < FT_EE_SERIAL_NUMBER_SIZE &&
           std::all_of(serial.begin(), serial.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

Choice declined(Declined why) { return {{}, std::move(why)}; }

}  // namespace

Declined NoneFound(const std::string& message) {
    return {kExitNoneFound, message + "\n", message, {}};
}

Choice Command::Choose() {
    if (!options_.serial.empty() && !wellFormedSerial(options_.serial)) {
        return declined(
            UsageError("not a serial number: '" + Echo(options_.serial) +
                       "' (1 to 15 printable characters, e.g. " THERMAPORT_CONTROLLER_SERIAL ")"));
    }
    if (!options_.location.empty()) {
        const std::optional<DWORD> location = ParseLocation(options_.location);
        if (!location) {
            return declined(UsageError("not a location: '" + Echo(options_.location) + "' (" +
                                       LocationFormHelp() + ")"));
        }
        return AtLocation(*location);
    }
    if (options_.all || options_.watch) {
        // Taken one by one: each is read when its turn comes. A device that
        // is no controller by what it reports is left out, unopened.
        Choice choice;
        std::vector<device::AttachedDevice> devices;
        if (const auto failure = device::ListAttachedDevices(devices))
            return declined(ListingFailed(*failure));
        for (auto& d : devices) {
            if (workflow::KindOf(d) != workflow::DeviceKind::Other) {
                choice.devices.push_back(std::move(d));
            } else {
                ++choice.leftOut;
            }
        }
        return choice;
    }
    return OneController();
}

// Whatever device is plugged in there: the user named the place.
Choice Command::AtLocation(DWORD location) {
    std::vector<device::AttachedDevice> devices;
    if (const auto failure = device::ListAttachedDevices(devices))
        return declined(ListingFailed(*failure));
    for (const auto& d : devices) {
        if (d.location == location) return {{d}, std::nullopt};
    }
    std::string there;
    for (const auto& d : devices) {
        // Appended in two steps: GCC 12 takes " " + string, inlined, for an
        // overlapping copy (-Wrestrict) in an optimised build.
        there += ' ';
        there += LocationText(d.location);
    }
    return declined(
        UsageError("no device at " + LocationText(location) +
                   (there.empty() ? "; none is plugged in" : "; devices are at" + there)));
}

// No place named: the one controller plugged in (with that serial number,
// if one was given). A controller known by what it reports is not read
// here: the upgrade reads it, once.
Choice Command::OneController() {
    Inventory inventory = TakeInventory(progress_, Reading::OnlyToTell);
    if (inventory.failure) return declined(ListingFailed(*inventory.failure));
    std::vector<Found> found;
    for (auto& controller : inventory.controllers) {
        // Told apart by serial number: by its EEPROM's where it reports none.
        if (!options_.serial.empty() && !controller.read &&
            controller.device.serialNumber.empty()) {
            ReadFound(controller, progress_);
        }
        if (options_.serial.empty() || controller.serialNumber() == options_.serial) {
            found.push_back(controller);
        }
    }
    if (found.empty()) {
        return declined(NoneFound(
            (options_.serial.empty()
                 ? "No controller found"
                 : "No controller with serial number " + options_.serial + " found") +
            "; " + workflow::GuidanceLine(workflow::GuidanceOf(workflow::Advice::NoDevice)) + "."));
    }
    if (found.size() > 1) {
        // Each listed with its state.
        for (auto& controller : found) {
            if (!controller.read) ReadFound(controller, progress_);
        }
        Declined several{kExitUsage, "", "several controllers found; choose one with --location",
                         found};
        std::ostringstream lines;
        PrintList(lines, found, Style(false));
        several.said =
            std::to_string(found.size()) + " controllers found; choose one with --location" +
            (name_ == "upgrade" ? " (or all of them with --all)" : "") + ":\n" + lines.str();
        return declined(std::move(several));
    }
    return {{found.front().device}, std::nullopt};
}

}  // namespace cli
