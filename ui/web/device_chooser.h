// Look for Device on the page: the browser's device chooser, every time,
// so that the user can always pick another controller.
//
// Chromium remembers a device chosen for a page by its vendor id, product id
// and serial number. Every controller carries the same serial number, so
// once one controller has been chosen, every other one with the same ids is
// granted too, and the page cannot tell them apart. The page therefore
// serves exactly the device the user picked: the WebUSB backend lists only
// that one until the next choice. Which devices are controllers is not the
// chooser's to say: Look for Device says so after its box, by the one rule
// (ControllerRule.h).
#pragma once

#include <span>

#include "browser_usb.h"
#include "webusb_driver.h"

namespace page {

class DeviceChooser {
public:
    enum class Choice {
        Chosen,     // the backend serves the device picked, and only it
        Cancelled,  // nothing chosen: nothing is to be done
        NotShown,   // the browser gave no chooser: the backend serves as before
    };
    Choice offer(d2xx::webusb::BrowserUsb& usb, std::span<const d2xx::webusb::DeviceFilter> filters,
                 d2xx::webusb::WebUsbBackend& backend);
};

}  // namespace page
