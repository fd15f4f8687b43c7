// thermaport-cli: list, upgrade and dump controllers from a command line.
// Run() is the whole program but for its console: main() gives it the real
// one, tests give it strings and a simulated or emulated bus.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device_events.h"

namespace cli {

// Exit statuses.
constexpr int kExitOk = 0;         // every chosen controller upgraded or not needed
constexpr int kExitFailed = 1;     // one failed or was refused
constexpr int kExitUsage = 2;      // the command line, or what it named, is wrong
constexpr int kExitNoneFound = 3;  // no controller found

struct Console {
    std::ostream& out;      // data
    std::ostream& err;      // progress and messages
    bool colour = false;    // colour on `out`
    bool progress = false;  // a progress bar on `err`
    std::function<bool()> interrupted = [] { return false; };
    // For --watch.
    std::function<std::unique_ptr<DeviceEvents>()> deviceEvents = [] { return MakeDeviceEvents(); };
};

// args[0] is the program's name.
int Run(const std::vector<std::string>& args, Console& console);

}  // namespace cli
