// The simulated bus's state, shared by the test-facing controls and the
// driver entry points (private to the simulator).
//
// Not thread-safe, by design: the program drives the bus from its single UI
// thread and the tests from theirs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chip_eeprom.h"
#include "sim_bus.h"

namespace d2xx::sim::detail {

struct Chip {
    ChipEeprom eeprom;        // its cells, latch and armed faults
    Enumeration enumeration;  // what it reported when it was plugged in
    bool fixedEnumeration = false;
    DWORD location = 0;
    // Enumeration order: chips list by this, then by id.
    std::size_t pluggedInAs = 0;
    bool attached = true;
    std::optional<Refusal> refusal;  // the system refuses to open it
};

struct Bus {
    // Indexed by ChipId, in attach order. A deque, so that a chip attached
    // while another is being read or written (a test plugging one in from
    // a progress report) leaves the other's port pointing at it.
    std::deque<Chip> chips;
    std::size_t openChips = 0;
    // Counts reset(): chips opened on an earlier bus are gone.
    std::size_t generation = 0;
    std::size_t wordsWritten = 0;
    std::size_t plugIns = 0;
};

Bus& bus();

// Attached chips in enumeration order.
std::vector<ChipId> attachedChips();

}  // namespace d2xx::sim::detail
