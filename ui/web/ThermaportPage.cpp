// The page: a front end of its own over the workflow, for browsers with
// WebUSB. Look for Device and Upgrade run the same LookForDevice and
// UpgradeController as the windows do, on the access unit and the WebUSB
// backend compiled with them; their messages come up as the page's modal
// dialogs. The page's glue (page.js) calls these exports, one at a time.
#include <emscripten.h>

#include <array>

#include "D2XXUnitnew.h"
#include "LookForDevice.h"
#include "UpgradeController.h"
#include "browser_usb_emscripten.h"
#include "controller_image.h"
#include "copies_browser.h"
#include "device_chooser.h"
#include "driver_core.h"
#include "ft232r.h"
#include "guidance.h"
#include "open_in_new_tab.h"
#include "page_ui.h"
#include "sim_bus.h"
#include "thermaport_config.h"
#include "webusb_driver.h"

namespace {

page::PageUi pageUi;
page::Platform platform = page::Platform::Other;
bool onSimulatedBus = false;
page::DeviceChooser chooser;
// The copies of what an upgrade writes, kept in the origin's storage while
// it is written; the demo's simulated controller needs none.
copies::CopiesInBrowser writeCopies;

// The device chooser offers the controllers in either configuration.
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

// Start an operation afresh: no failure yet, no guidance shown.
void BeginOperation() {
    D2XXUnitnew::LastFailure.reset();
    page::ShowGuidance("");
}

void ExplainOutcome(page::Operation operation) {
    const page::Outcome outcome{operation, D2XXUnitnew::FTDeviceCount, D2XXUnitnew::LastFailure};
    page::ShowGuidance(page::GuidanceFor(outcome, platform));
}

}  // namespace

extern "C" {

// Bind the page; `demo` runs on the simulated bus, `platformCode` is a
// page::Platform.
EMSCRIPTEN_KEEPALIVE void thermaport_start(int demo, int platformCode) {
    platform = static_cast<page::Platform>(platformCode);
    workflow::BindUserInterface(&pageUi);
    D2XXUnitnew::SetErrorBox(page::ShowErrorBox);
    d2xx::core::setEepromProgress(&pageUi);
    if (demo != 0) {
        UseSimulatedBus();
    } else {
        d2xx::core::setWriteCopies(&writeCopies);
    }
    page::ShowProgramTexts();
}

// Look for Device: the browser's chooser, unless a controller the page
// may already use is plugged in (device_chooser.h); then the device search
// runs on the devices the page may use.
EMSCRIPTEN_KEEPALIVE void thermaport_look_for_device() {
    BeginOperation();
    if (!onSimulatedBus) (void)chooser.offer(d2xx::webusb::TheBrowser(), kChooserFilters);
    workflow::LookForDevice();
    ExplainOutcome(page::Operation::LookForDevice);
}

EMSCRIPTEN_KEEPALIVE void thermaport_upgrade() {
    BeginOperation();
    workflow::UpgradeController();
    // Upgraded, or found upgraded already: the record read (and changed)
    // carries the generic id, and nothing failed.
    const bool finished = !D2XXUnitnew::LastFailure &&
                          D2XXUnitnew::EEProgramData.ProductId == workflow::GenericProductId;
    if (finished && !onSimulatedBus) chooser.controllerFinished(d2xx::webusb::TheBrowser());
    ExplainOutcome(page::Operation::Upgrade);
}

// The About section's button: the maker's home page in a new tab.
EMSCRIPTEN_KEEPALIVE void thermaport_open_maker_site() {
    web::OpenInNewTab(std::string("https://") + THERMAPORT_MAKER_HOST);
}

}  // extern "C"
