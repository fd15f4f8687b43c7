// The browser's USB (WebUSB) as a backend of the driver core: the FTDI
// devices the page has been granted, or only the one the user chose in the
// browser's chooser, opened (and nothing more: no interface is claimed, the
// device is not reset) for the FT232R's EEPROM requests (webusb_eeprom.h),
// closed when the core closes the handle. The browser does not tell where a
// device is plugged in: every device lists at location 0, which opens
// nothing.
#pragma once

#include <optional>

#include "browser_usb.h"
#include "d2xx.h"
#include "driver_backend.h"

namespace d2xx::webusb {

class WebUsbBackend final : public Backend {
public:
    explicit WebUsbBackend(BrowserUsb& usb) : usb_(usb) {}
    FT_STATUS enumerate(std::vector<FoundDevice>& out) override;
    FT_STATUS open(const FoundDevice& device, std::unique_ptr<OpenChip>& out,
                   Refusal& refusal) override;

    // From now on list only the granted device numbered `chosen` (none
    // when it is gone), or, with nothing, every granted device. Every
    // controller carries the same serial number, so choosing one grants the
    // page all of them: the device the user chose is the one to serve.
    void serveOnly(std::optional<int> chosen) { chosen_ = chosen; }

private:
    BrowserUsb& usb_;
    std::optional<int> chosen_;
};

}  // namespace d2xx::webusb
