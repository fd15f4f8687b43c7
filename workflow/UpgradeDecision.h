// The upgrade's one decision, made on what a read left in the record: the
// windows' Upgrade and the command line both decide here.
#pragma once

#include <cstdint>

#include "d2xx.h"

namespace workflow {

enum class UpgradeDecision {
    Program,        // the old id, from a good read: write the new one
    NotNeeded,      // already the generic id
    NotRecognised,  // anything else, including a failed read that left the old id
};

UpgradeDecision DecideUpgrade(bool readGood, std::uint16_t productId);

// The one change an upgrade makes to the record between read and program.
void ApplyUpgrade(FT_PROGRAM_DATA& record);

}  // namespace workflow
