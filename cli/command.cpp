// The steps the commands share: one controller upgraded or read with its
// progress shown, one line said of it, and a refusal reported.
#include "command.h"

#include "location_text.h"

namespace cli {

Refusal UsageError(const std::string& message) {
    return {kExitUsage, "thermaport-cli: " + message + "\n", message, {}};
}

Refusal ListingFailed(const device::Failure& failure) {
    const std::string message = "Cannot list the USB devices: " + device::Describe(failure);
    return {kExitFailed, message + "\n", message, {}};
}

Command::Command(Console& console, const Options& options, std::string name)
    : console_(console),
      options_(options),
      name_(std::move(name)),
      style_(console.colour),
      progress_(console.err, console.progress && !options.json) {}

workflow::UpgradeResult Command::UpgradeOne(const device::AttachedDevice& device) {
    const std::string where = LocationText(device.location);
    workflow::UpgradeSteps upgrade;
    upgrade.dryRun = options_.dryRun;
    upgrade.progress = [&](const workflow::UpgradeProgress& p) {
        if (p.total == 0) return;  // a step's end
        switch (p.step) {
            case workflow::UpgradeProgress::Step::Reading:
                progress_.Show(where, "reading", p.done, p.total);
                break;
            case workflow::UpgradeProgress::Step::Writing:
                progress_.Show(where, "writing and verifying", 0, 0);
                break;
        }
    };
    auto result = workflow::UpgradeAt(device, upgrade);
    progress_.Clear();
    return result;
}

workflow::ControllerReading Command::ReadOne(const device::AttachedDevice& device) {
    const std::string where = LocationText(device.location);
    auto reading = workflow::ReadAt(device, [&](std::size_t words) {
        progress_.Show(where, "reading", words, d2xx::eeprom::kWordCount);
    });
    progress_.Clear();
    return reading;
}

void Command::PrintUpgradeLine(const device::AttachedDevice& device,
                               const workflow::UpgradeResult& result) {
    const std::string serial =
        result.before.serialNumber.empty() ? device.serialNumber : result.before.serialNumber;
    console_.out << UpgradeLine(device, serial, result, style_) << '\n' << std::flush;
}

int Command::Refuse(const Refusal& refusal) {
    if (options_.json) {
        console_.out
            << ErrorDocument(name_, refusal.error, refusal.controllers, refusal.exitStatus).dump(2)
            << '\n';
    }
    progress_.Clear();
    console_.err << refusal.said;
    return refusal.exitStatus;
}

void Command::Note(const std::string& message) {
    progress_.Clear();
    console_.err << message << '\n';
}

}  // namespace cli
