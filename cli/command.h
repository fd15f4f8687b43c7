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
    std::string output;
};

// Why a command acts on nothing, or stops: what it says and its exit status.
struct Refusal {
    int exitStatus = kExitUsage;
    std::string said;                // on standard error, whole lines
    std::string error;               // the JSON document's "error"
    std::vector<Found> controllers;  // the JSON document's "controllers"
};

// A usage error: "thermaport-cli: <message>", exit status 2.
Refusal UsageError(const std::string& message);
// The driver could not list the devices: exit status 1.
Refusal ListingFailed(const device::Failure& failure);
// No controller to act on: exit status 3.
Refusal NoneFound(const std::string& message);

// The devices the options choose, in the driver's order; or why none.
struct Choice {
    std::vector<device::AttachedDevice> devices;
    std::optional<Refusal> refusal;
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

private:
    // choose.cpp: the one step that turns the options into the devices to
    // act on, for upgrade (one, --all or --watch) and dump.
    Choice Choose();
    Choice AtLocation(DWORD location);
    Choice OneController();

    // watch_command.cpp
    int Watch();

    // command.cpp: steps the commands share.
    workflow::UpgradeResult UpgradeOne(const device::AttachedDevice& device);
    workflow::ControllerReading ReadOne(const device::AttachedDevice& device);
    // The line that says what became of one controller.
    void PrintUpgradeLine(const device::AttachedDevice& device,
                          const workflow::UpgradeResult& result);
    // Say why, and with --json print the document that says it; the exit
    // status.
    int Refuse(const Refusal& refusal);
    void Note(const std::string& message);

    Console& console_;
    const Options& options_;
    const std::string name_;
    Style style_;
    ProgressBar progress_;
};

}  // namespace cli
