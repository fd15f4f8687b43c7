#include "device_chooser.h"

namespace page {

using d2xx::webusb::Answer;

DeviceChooser::Choice DeviceChooser::offer(d2xx::webusb::BrowserUsb& usb,
                                           std::span<const d2xx::webusb::DeviceFilter> filters,
                                           d2xx::webusb::WebUsbBackend& backend) {
    if (!usb.available()) return Choice::NotShown;
    int chosen = 0;
    switch (usb.chooseDevice(filters, chosen)) {
        case Answer::Ok:
            backend.serveOnly(chosen);
            return Choice::Chosen;
        case Answer::Disconnected:  // NotFoundError: the user cancelled
            return Choice::Cancelled;
        default:
            break;
    }
    return Choice::NotShown;
}

}  // namespace page
