// upgrade --watch: at each look at the bus, the devices chosen as for
// --all, less the places already dealt with; each controller upgraded and
// reported as it is found, until Ctrl-C.
#include "command.h"
#include "watched_places.h"

namespace cli {

using workflow::UpgradeOutcome;

int Command::Watch(BatchLog& log) {
    auto events = console_.deviceEvents();
    Note(std::string(options_.dryRun ? "Dry run: reading only. " : "") +
         "Waiting for controllers (" + events->How() +
         "). Plug one in; Ctrl-C stops after the controller in hand.");
    constexpr int kOpenAttempts = 5;  // a device just plugged in may not open at once
    WatchedPlaces places(events->SeesEveryDeparture() ? WatchedPlaces::Look()
                                                      : WatchedPlaces::Look(ReadFingerprint));
    Tally tally;
    bool retryPending = false;
    bool logged = true;
    while (!console_.interrupted()) {
        // A listing that fails is left for the next look.
        const Choice choice = Choose();
        if (!choice.declined) {
            places.Listed(choice.devices);
            retryPending = false;
        }
        for (const auto& device : choice.devices) {
            if (console_.interrupted() || !logged) break;
            if (places.Done(device.location)) continue;
            const auto result = UpgradeOne(device);
            if (result.outcome == UpgradeOutcome::NotOpened &&
                places.FailedToOpen(device.location) < kOpenAttempts) {
                retryPending = true;
                continue;
            }
            places.Finish(device.location);
            if (result.outcome == UpgradeOutcome::NotAController) continue;
            tally.Add(result);
            if (options_.json) {
                console_.out << UpgradeJson(device, result).dump() << '\n' << std::flush;
            } else {
                PrintUpgradeLine(device, result);
            }
            logged = Log(log, device, result);
            NoteCount(tally);
        }
        if (!logged) break;
        std::vector<DWORD> departed;
        events->Wait(std::chrono::milliseconds(retryPending ? 200 : 2000), console_.interrupted,
                     departed);
        places.Left(departed);
    }
    if (!options_.json) console_.out << "summary: " << tally.Text() << '\n';
    Note("Stopped.");
    return tally.AllGood() && logged ? kExitOk : kExitFailed;
}

}  // namespace cli
