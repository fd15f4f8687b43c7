// upgrade: the chosen controllers taken one at a time, each read and, when
// old and read well, written; a line for each as it is done, then a summary.
#include "Guidance.h"
#include "command.h"

namespace cli {

using workflow::UpgradeOutcome;
using workflow::UpgradeResult;

int Command::Upgrade() {
    BatchLog log;
    if (std::string why; !options_.log.empty() && !log.Open(options_.log, why)) {
        return Decline(UsageError("cannot write the log " + options_.log + ": " + why));
    }
    if (options_.watch) return Watch(log);
    const Choice choice = Choose();
    if (choice.declined) return Decline(*choice.declined);

    Tally tally;
    Json entries = Json::array();
    std::size_t others = choice.leftOut;
    std::size_t done = 0;
    bool logged = true;
    for (const auto& device : choice.devices) {
        if (console_.interrupted() || !logged) break;
        const auto result = UpgradeOne(device);
        ++done;
        // --all upgrades controllers only; another FTDI device is left alone,
        // uncounted.
        if (options_.all && result.outcome == UpgradeOutcome::NotAController) {
            ++others;
            continue;
        }
        tally.Add(result);
        if (options_.json) {
            entries.push_back(UpgradeJson(device, result));
        } else {
            PrintUpgradeLine(device, result);
        }
        logged = Log(log, device, result);
    }

    const std::size_t untouched = choice.devices.size() - done;
    const std::size_t total = choice.devices.size() + choice.leftOut - others;
    const auto noteOthers = [&] {
        if (others > 0) {
            Note(std::to_string(others) + " other FTDI device(s) left alone: not controllers");
        }
    };
    if (total == 0 && untouched == 0) {
        noteOthers();
        return Decline(NoneFound(
            "No controller found; " +
            workflow::GuidanceLine(workflow::GuidanceOf(workflow::Advice::NoDevice)) + "."));
    }
    const int exitStatus = tally.AllGood() && untouched == 0 ? kExitOk : kExitFailed;
    if (options_.json) {
        Json doc = Document("upgrade");
        doc["dry_run"] = options_.dryRun;
        doc["controllers"] = entries;
        doc["summary"] = TallyJson(tally);
        doc["summary"]["not_touched"] = untouched;
        doc["exit_status"] = exitStatus;
        console_.out << doc.dump(2) << '\n';
    } else {
        console_.out << "summary: " << tally.Text()
                     << (untouched > 0 ? ", " + std::to_string(untouched) + " not touched" : "")
                     << '\n';
    }
    noteOthers();
    if (untouched > 0 && logged) Note("Interrupted: stopped before the controllers not touched.");
    if (tally.Of(Verdict::Upgraded) > 0) {
        Note(
            "Unplug each upgraded controller and plug it back in: only then does it come up "
            "as 0403:6001.");
    }
    return exitStatus;
}

}  // namespace cli
