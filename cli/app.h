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
// Standard output or standard error could not be written (a full disk, a
// closed pipe); takes the place of any other status, since whoever reads the
// output did not get it whole.
constexpr int kExitWriteError = 4;

struct Console {
    std::ostream& out;      // data
    std::ostream& err;      // progress and messages
    bool colour = false;    // colour on `out`
    bool progress = false;  // a progress bar on `err`
    std::function<bool()> interrupted = [] { return false; };
    // Why a write to `out` or `err` failed, in the system's words; empty
    // where it cannot tell (a failed stream is still a write error).
    std::function<std::string()> writeFailure = [] { return std::string(); };
    // From now on `out` takes bytes as they are (Windows: no line-end
    // translation), for an image written to standard output.
    std::function<void()> binaryOutput = [] {};
    // For --watch.
    std::function<std::unique_ptr<DeviceEvents>()> deviceEvents = [] { return MakeDeviceEvents(); };
};

// args[0] is the program's name.
int Run(const std::vector<std::string>& args, Console& console);

}  // namespace cli
