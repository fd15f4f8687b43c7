// Failing the driver's entry points on purpose, on any backend: for the
// tests of what each program says for each status a call can answer. Each
// entry point below asks as it begins; a status queued for it makes the
// call fail with that status and do nothing else. A program never queues
// one. (Faults in what a backend does, one request at a time, come from
// the backend that wraps another: faulty_backend.h.)
#pragma once

#include <cstddef>

#include "d2xx.h"

namespace d2xx {

enum class EntryPoint {
    ListDevices,
    OpenEx,
    Close,
    EE_Read,
    EE_Program,
    ReadEE,
    WriteEE,
    CreateDeviceInfoList,
};
constexpr std::size_t kEntryPoints = 8;

namespace core {

// Make the next call of `entry` fail with `status` (any value, including
// ones above the named range). Failures queue per entry point.
void failNextCall(EntryPoint entry, FT_STATUS status);

// How often `entry` was called since the last clearEntryFaults().
std::size_t callCount(EntryPoint entry);

// Drop every queued failure and zero the counts.
void clearEntryFaults();

}  // namespace core
}  // namespace d2xx
