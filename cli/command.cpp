// The steps the commands share: one controller upgraded or read with its
// progress shown, one line said of it, and a command that declines reported.
#include "command.h"

#include "location_text.h"

namespace cli {

Declined UsageError(const std::string& message) {
    return {kExitUsage, "thermaport-cli: " + message + "\n", message, {}};
}

std::string Echo(const std::string& typed) {
    constexpr std::size_t kLongest = 40;
    std::string shown;
    for (const char c : typed.substr(0, kLongest)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    // Cut inside a UTF-8 sequence: drop the part of it that is left.
    if (typed.size() > kLongest) {
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) {
            shown.pop_back();
        }
        if (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0xC0) {
            shown.pop_back();
        }
        shown += "... (" + std::to_string(typed.size()) + " characters)";
    }
    return shown;
}

Declined ListingFailed(const device::Failure& failure) {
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

bool Command::Log(BatchLog& log, const device::AttachedDevice& device,
                  const workflow::UpgradeResult& result) {
    if (!log.IsOpen()) return true;
    BatchLogEntry entry;
    entry.time = std::time(nullptr);
    entry.location = LocationText(device.location);
    entry.serialNumber =
        result.before.serialNumber.empty() ? device.serialNumber : result.before.serialNumber;
    entry.before = workflow::StateName(result.before.state);
    entry.result = VerdictName(VerdictOf(result));
    // The upgrade says what the chip holds now where it wrote; where it
    // wrote nothing, the chip holds what it held.
    entry.after = workflow::StateName(result.after ? result.after->state : result.before.state);
    // The reason the upgrade document gives.
    const Json said = UpgradeJson(device, result)["reason"];
    if (said.is_string()) entry.reason = said.get<std::string>();
    std::string why;
    if (log.Append(entry, why)) return true;
    Note("thermaport-cli: cannot write the log " + options_.log + ": " + why +
         "; stopped before the next controller");
    return false;
}

int Command::Decline(const Declined& declined) {
    if (options_.json) {
        console_.out << ErrorDocument(name_, declined.error, declined.controllers,
                                      declined.exitStatus)
                            .dump(2)
                     << '\n';
    }
    progress_.Clear();
    console_.err << declined.said;
    return declined.exitStatus;
}

void Command::NoteCount(const Tally& tally) {
    std::string count;
    for (const auto verdict : {Verdict::Upgraded, Verdict::WouldUpgrade, Verdict::NotNeeded,
                               Verdict::LeftAlone, Verdict::Failed}) {
        if (const int n = tally.Of(verdict); n > 0) {
            count += (count.empty() ? "" : ", ") + std::to_string(n) + " " + VerdictName(verdict);
        }
    }
    Note(count + (options_.bell ? "\a" : ""));
}

void Command::Note(const std::string& message) {
    progress_.Clear();
    console_.err << message << '\n';
}

}  // namespace cli
