// The page's module runs on the browser's USB.
#include "browser_usb_emscripten.h"
#include "webusb_driver.h"

namespace d2xx {

webusb::WebUsbBackend& webusb::PageBackend() {
    static WebUsbBackend instance(TheBrowser());
    return instance;
}

Backend& defaultBackend() { return webusb::PageBackend(); }

}  // namespace d2xx
