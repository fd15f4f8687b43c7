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
#include <optional>

#include "D2XXUnitnew.h"
#include "Guidance.h"
#include "LookForDevice.h"
#include "UpgradeController.h"
#include "browser_usb_emscripten.h"
#include "chip_browser.h"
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
// The operations run on the demo's simulated bus.
bool onSimulatedBus = false;
// While the page warms up: a browser with a simulated controller behind it,
// and the WebUSB backend over it, in the browser's place.
std::optional<d2xx::webusb::ChipBrowser> warmUpBrowser;
std::optional<d2xx::webusb::WebUsbBackend> warmUpBackend;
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

// The page runs its demo: on the simulated bus from the start.
bool demo = false;

// The demo: the simulated bus instead of the browser's USB, with one
// controller of the old configuration. No request reaches a real device.
void UseSimulatedBus() {
    d2xx::core::useBackend(&d2xx::sim::backend());
    d2xx::sim::attach(d2xx::sim::makeControllerImage());
    onSimulatedBus = true;
}

// The access unit's error box, and on the browser's USB the copies of what an
// upgrade writes.
void BindAccessUnit() {
    D2XXUnitnew::SetErrorBox(page::ShowErrorBox);
    const bool browsersUsb = !onSimulatedBus && !warmUpBrowser;
    d2xx::core::setWriteCopies(browsersUsb ? &writeCopies : nullptr);
}

// The browser the chooser is shown in, and the backend that serves the
// device picked: the page's, or the warm-up's.
d2xx::webusb::BrowserUsb& Browser() {
    return warmUpBrowser ? *warmUpBrowser : d2xx::webusb::TheBrowser();
}
d2xx::webusb::WebUsbBackend& Backend() {
    return warmUpBackend ? *warmUpBackend : d2xx::webusb::PageBackend();
}

}  // namespace

extern "C" {

// Bind the page; `demoCode` other than 0 runs it on the simulated bus,
// `platformCode` is a page::Platform.
EMSCRIPTEN_KEEPALIVE void thermaport_start(int demoCode, int platformCode) {
    pageUi.SetPlatform(static_cast<page::Platform>(platformCode));
    workflow::BindUserInterface(&pageUi);
    demo = demoCode != 0;
    if (demo) UseSimulatedBus();
    BindAccessUnit();
    page::ShowProgramTexts();
}

// The warm-up, which page.js runs before the page is ready: Look for Device
// and Upgrade once, unseen, so that the browser compiles their code before
// the user's first press and not during it (V8 compiles a WebAssembly
// function on its first call, about 6 ms of a first Look for Device and
// Upgrade). While it is on, the chooser and the WebUSB backend meet a
// browser with a simulated controller behind it, and no copies are kept: no
// request reaches the browser's USB, nothing the origin's storage. Off, the
// access unit and the driver core are as start-up left them. The demo, on
// its simulated controller already, is not warmed.
EMSCRIPTEN_KEEPALIVE void thermaport_warm_up(int on) {
    if (demo) return;
    if (on != 0) {
        warmUpBrowser.emplace(d2xx::sim::makeControllerImage());
        warmUpBackend.emplace(*warmUpBrowser);
        d2xx::core::useBackend(&*warmUpBackend);
        BindAccessUnit();
        return;
    }
    // Its handle on the simulated controller closed, and the controller
    // forgotten by the driver core.
    D2XXUnitnew::ResetToStartUp();
    d2xx::core::resetToStartUp();
    d2xx::core::useBackend(nullptr);
    warmUpBackend.reset();
    warmUpBrowser.reset();
    BindAccessUnit();
    // The origin's storage too, read: the browser opens it on the page's
    // first access (about 1 ms), which would otherwise fall in the first
    // Upgrade.
    static_cast<void>(writeCopies.kept());
}

// Look for Device: the browser's chooser, then the device search on the
// device picked. Cancelled, nothing is done.
EMSCRIPTEN_KEEPALIVE void thermaport_look_for_device() {
    pageUi.BeginOperation();
    if (!onSimulatedBus && chooser.offer(Browser(), kChooserFilters, Backend()) ==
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
