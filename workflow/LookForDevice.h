// The device search: is any FTDI device attached? Name the first, arm the
// upgrade. Then, after the search's own boxes, what the user should know of
// the devices attached (Guidance.h): whether the one named is a controller,
// and how many controllers there are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AttachedDevices.h"
#include "ControllerRule.h"
#include "Failure.h"
#include "d2xx.h"

namespace workflow {

// What a search found.
struct SearchResult {
    DWORD count = 0;  // FTDeviceCount, as the search went on with it
    std::optional<device::Failure> countFailure;
    std::optional<device::Failure> descriptionFailure;
    std::string description;  // the text named after "Found Controller: "
    // The devices attached, in the driver's order (the first is the one
    // named), and which of them are controllers by what they report.
    std::vector<device::AttachedDevice> devices;
    std::size_t controllers = 0;
};

void LookForDevice();

}  // namespace workflow
