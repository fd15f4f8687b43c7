// The page: a front end of its own over the workflow, for browsers with
// WebUSB. Look for Device and Upgrade run the same LookForDevice and
// UpgradeController as the windows do, on the access unit and the WebUSB
// backend compiled with them; their messages come up as the page's modal
// dialogs, and what to do now in the page's guidance. Look for Device shows
// the browser's chooser first, every time, and the page then serves the
// device picked. The page's glue (page.js) calls these exports, one at a
// time.
#include <emscripten.h>

#include <array>

#include "D2XXUnitnew.h"
#include "Guidance.h"
#include "LookForDevice.h"
#include "UpgradeController.h"
#include "browser_usb_emscripten.h"
#include "controller_image.h"
#include "copies_browser.h"
#include "device_chooser.h"
#include "driver_core.h"
#include "ft232r.h"
#include "open_in_new_tab.h"
#include "page_ui.h"
#include "sim_bus.h"
#include "thermaport_config.h"
#include "webusb_driver.h"

namespace {

page::PageUi pageUi;
bool onSimulatedBus = false;
page::DeviceChooser chooser;
// The copies of what an upgrade writes, kept in the origin's storage while
// it is written; the demo's simulated controller needs none.
copies::CopiesInBrowser writeCopies;

// The device chooser offers the controllers in either configuration (and,
// since a controller cut short reports no serial number, every FT232R at
// 0x6001: Look for Device then says whether the one picked is a controller).
constexpr std::array<d2xx::webusb::DeviceFilter, 2> kChooserFilters = {{
    {d2xx::ft232r::kVendorId, workflow::OldProductId},
    {d2xx::ft232r::kVendorId, workflow::GenericProductId},
}};

// The demo: the simulated bus instead of the browser's USB, with one
// controller of the old configuration. No request reaches a real device.
void UseSimulatedBus() {
    d2xx::core::useBackend(&d2xx::sim::backend());
    d2xx::sim::attach(d2xx::sim::makeControllerImage());
    onSimulatedBus = true;
}

}  // namespace

extern "C" {

// Bind the page; `demo` runs on the simulated bus, `platformCode` is a
// page::Platform.
EMSCRIPTEN_KEEPALIVE void thermaport_start(int demo, int platformCode) {
    pageUi.SetPlatform(static_cast<page::Platform>(platformCode));
    workflow::BindUserInterface(&pageUi);
    D2XXUnitnew::SetErrorBox(page::ShowErrorBox);
    if (demo != 0) {
        UseSimulatedBus();
    } else {
        d2xx::core::setWriteCopies(&writeCopies);
    }
    page::ShowProgramTexts();
}

// Look for Device: the browser's chooser, then the device search on the
// device picked. Cancelled, nothing is done.
EMSCRIPTEN_KEEPALIVE void thermaport_look_for_device() {
    pageUi.BeginOperation();
    if (!onSimulatedBus &&
        chooser.offer(d2xx::webusb::TheBrowser(), kChooserFilters, d2xx::webusb::PageBackend()) ==
            page::DeviceChooser::Choice::Cancelled) {
        pageUi.ShowGuidance(workflow::ChooserCancelled());
        return;
    }
    workflow::LookForDevice();
}

EMSCRIPTEN_KEEPALIVE void thermaport_upgrade() {
    pageUi.BeginOperation();
    workflow::UpgradeController();
}

// The About section's button: the maker's home page in a new tab.
EMSCRIPTEN_KEEPALIVE void thermaport_open_maker_site() {
    web::OpenInNewTab(std::string("https://") + THERMAPORT_MAKER_HOST);
}

}  // extern "C"
