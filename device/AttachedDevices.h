// Every device the driver lists, with where it is plugged in, its ids and
// the strings it reported when it enumerated: for programs that choose a
// controller by place rather than by serial number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Failure.h"
#include "d2xx.h"
#include "device_facts.h"

namespace device {

struct AttachedDevice {
    DWORD location = 0;  // 0: the driver gives this place no location id
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The chip, as it reports itself (FT_DEVICE_*). Which devices are
    // controllers is the workflow's one rule (ControllerRule.h).
    DWORD type = FT_DEVICE_UNKNOWN;
    // Set when the system would not let us open it, with why.
    std::optional<d2xx::Refusal> refusal;
    std::string description;   // UTF-8; empty when it reports none or was not opened
    std::string serialNumber;  // UTF-8; empty when the device reports none
};

// The devices in the driver's order (those that could be controllers
// first), or the failure of the listing (with `out` empty).
std::optional<Failure> ListAttachedDevices(std::vector<AttachedDevice>& out);

}  // namespace device
