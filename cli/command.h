// One run of a command, in named steps: choose the controllers, read them,
// act on them, report. Run() (app.cpp) parses the command line into Options
// and calls List(), Upgrade() or Dump().
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AttachedDevices.h"
#include "ControllerUpgrade.h"
#include "app.h"
#include "batch_log.h"
#include "inventory.h"
#include "report.h"
#include "terminal.h"

namespace cli {

struct Options {
    bool json = false;
    std::string location;
    std::string serial;
    bool all = false;
    bool dryRun = false;
    bool watch = false;
    std::string output;  // "-": standard output
    std::string log;     // the batch log's file, if any
    bool bell = false;   // --watch: the terminal bell as each controller is done
};

// Why a command acts on nothing, or stops: what it says and its exit status.
struct Declined {
    int exitStatus = kExitUsage;
    std::string said;                // on standard error, whole lines
    std::string error;               // the JSON document's "error"
    std::vector<Found> controllers;  // the JSON document's "controllers"
};

// A usage error: "thermaport-cli: <message>", exit status 2.
Declined UsageError(const std::string& message);
// What the user typed, as a message quotes it back: at most 40
// characters, and nothing a terminal would take for a control sequence.
std::string Echo(const std::string& typed);
// The driver could not list the devices: exit status 1.
Declined ListingFailed(const device::Failure& failure);
// No controller to act on: exit status 3.
Declined NoneFound(const std::string& message);

// The devices the options choose, in the driver's order; or why none.
struct Choice {
    std::vector<device::AttachedDevice> devices;
    std::optional<Declined> declined;
    // Devices of other kinds on the bus, left out unopened (--all, --watch).
    std::size_t leftOut = 0;
};

class Command {
public:
    // `name`: "list", "upgrade" or "dump".
    Command(Console& console, const Options& options, std::string name);

    int List();     // list_command.cpp
    int Upgrade();  // upgrade_command.cpp
    int Dump();     // dump_command.cpp

    // Say why, and with --json print the document that says it; the exit
    // status.
    int Decline(const Declined& declined);

private:
    // choose.cpp: the one step that turns the options into the devices to
    // act on, for upgrade (one, --all or --watch) and dump.
    Choice Choose();
    Choice AtLocation(DWORD location);
    Choice OneController();

    // watch_command.cpp
    int Watch(BatchLog& log);

    // command.cpp: steps the commands share.
    workflow::UpgradeResult UpgradeOne(const device::AttachedDevice& device);
    workflow::ControllerReading ReadOne(const device::AttachedDevice& device);
    // The line that says what became of one controller.
    void PrintUpgradeLine(const device::AttachedDevice& device,
                          const workflow::UpgradeResult& result);
    void Note(const std::string& message);
    // --watch's running count on standard error ("12 upgraded, 1 failed"),
    // with the terminal bell after it for --bell.
    void NoteCount(const Tally& tally);
    // batch_log.cpp's entry for one controller dealt with, appended to the
    // log when there is one; false, said, when it cannot be written.
    bool Log(BatchLog& log, const device::AttachedDevice& device,
             const workflow::UpgradeResult& result);

    Console& console_;
    const Options& options_;
    const std::string name_;
    Style style_;
    ProgressBar progress_;
};

}  // namespace cli
