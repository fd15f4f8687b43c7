// The driver the page's module carries: the browser's USB, or, for the
// demo, the simulated bus with one controller of the old configuration.
// entry_points.cpp sends each d2xx.h entry point to the one in use.
#pragma once

#include <optional>

#include "browser_usb.h"
#include "d2xx.h"

namespace d2xx::webusb {

// The browser's USB (navigator.usb through the page's glue).
BrowserUsb& Browser();

// From now on serve the entry points from the simulated bus, with one
// controller of the old configuration attached. For the demo: no request
// reaches a real device.
void UseSimulatedBus();
bool OnSimulatedBus();

// The last entry point that failed since ClearLastFailure, and its status:
// what a page explains after the program's own messages.
enum class Call { ListDevices, OpenEx, EE_Read, EE_Program };
struct Failure {
    Call call;
    FT_STATUS status;
};
std::optional<Failure> LastFailure();
void ClearLastFailure();

}  // namespace d2xx::webusb
