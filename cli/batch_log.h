// The batch log of `upgrade --log FILE`: one line of JSON per controller
// dealt with, appended to FILE and synced to the disk before the next
// controller is taken, so that a crash or a power cut loses no line
// written. Its shape is in thermaport-cli.1 (BATCH LOG).
#pragma once

#include <ctime>
#include <string>

#include "append_file.h"

namespace cli {

// What one line says. The commands fill it from an upgrade's result.
struct BatchLogEntry {
    std::time_t time = 0;      // when the controller was dealt with
    std::string location;      // as the program shows places ("1-5")
    std::string serialNumber;  // empty when none is known
    std::string before;        // the state read ("old", "interrupted", ...)
    std::string result;        // "upgraded", "would upgrade", "not needed", "refused", "failed"
    std::string after;         // the state the controller was left in
    std::string reason;        // why, for refused and failed; empty otherwise
};

// The entry's line, without its line end: {"time":"2026-12-15T09:30:00Z",...}
std::string BatchLogLine(const BatchLogEntry& entry);

class BatchLog {
public:
    // Open (or make) the log; until then Append() writes nothing.
    bool Open(const std::string& path, std::string& why);
    bool IsOpen() const { return file_.IsOpen(); }
    // The entry's line and its line end, on the disk when it returns true.
    bool Append(const BatchLogEntry& entry, std::string& why);

private:
    AppendFile file_;
};

}  // namespace cli
