// The page's start: load the module, hand it the browser's USB and the
// page, and wire the buttons to its exports.
import createThermaport from "./thermaport.js";
import { createUsbGlue } from "./usb_glue.js";
import { createPageGlue, createRunner, createUnseenPage, platformOf } from "./page_glue.js";

const $ = (id) => document.getElementById(id);
const demo = new URLSearchParams(location.search).has("demo");
const usb = navigator.usb;
const page = createPageGlue(document);

// Look for Device and Upgrade once, unseen, on the module's own simulated
// controller (thermaport_warm_up: nothing reaches the browser's USB), so
// that the user's first press runs code the browser has compiled already.
async function warmUp(module) {
  const shown = module.thermaportPage;
  module.thermaportPage = createUnseenPage();
  module.ccall("thermaport_warm_up", null, ["number"], [1]);
  try {
    await module.ccall("thermaport_look_for_device", null, [], [], { async: true });
    await module.ccall("thermaport_upgrade", null, [], [], { async: true });
  } finally {
    module.ccall("thermaport_warm_up", null, ["number"], [0]);
    module.thermaportPage = shown;
  }
}

async function start() {
  const module = await createThermaport({
    thermaportUsb: createUsbGlue(usb),
    thermaportPage: page,
  });
  const call = async (name) => {
    performance.mark("thermaport:operation-start");
    await module.ccall(name, null, [], [], { async: true });
    performance.mark("thermaport:operation-end");
  };

  const canUse = demo || Boolean(usb);
  $("demo-note").hidden = !demo;
  $("no-webusb").hidden = canUse;
  $("insecure").hidden = window.isSecureContext;

  // While busy the buttons say they are unavailable (once the operation
  // lasts or shows a message: the page glue's busy look) but stay focusable
  // (the runner does not take presses meanwhile): a disabled button would
  // drop the keyboard's focus to the page body.
  const runner = createRunner((busy, announcement) => page.busy(busy, announcement));
  // Run an operation started by `button`; the focus ends on that button
  // unless the user has taken it elsewhere meanwhile.
  const operate = (button, announcement, name) =>
    runner.run(async () => {
      try {
        await call(name);
      } finally {
        const lost = !document.activeElement || document.activeElement === document.body;
        if (lost) (button.disabled ? $("look") : button).focus();
      }
    }, announcement);
  $("box-ok").addEventListener("click", () => $("box").close());
  $("look").addEventListener("click", () =>
    operate($("look"), "Looking for the device…", "thermaport_look_for_device"),
  );
  $("upgrade").addEventListener("click", () =>
    operate($("upgrade"), "Upgrading…", "thermaport_upgrade"),
  );
  $("maker").addEventListener("click", () => {
    if (!runner.busy) module.ccall("thermaport_open_maker_site", null, [], []);
  });

  module.ccall("thermaport_start", null, ["number", "number"], [demo ? 1 : 0, platformOf(navigator)]);
  // Before the buttons are live. Not for the demo, on its simulated
  // controller already, nor in a browser without WebUSB, which cannot upgrade.
  if (!demo && usb) await warmUp(module);
  $("maker").disabled = false;
  $("actions").disabled = !canUse;
  $("loading").hidden = true;
  $("controller").setAttribute("aria-busy", "false");
  document.documentElement.dataset.ready = "true";
  performance.mark("thermaport:ready");
}

// Once the page is up, its service worker keeps its files: from then on it
// opens without a network, installed as an app or not. Registered after
// the start, so that it does not compete with the page's own loading. A
// page served by a worker already asks the server whether there is a newer
// build (the worker's script differs then); if so, the next visit has it.
function keepForOffline() {
  if (!("serviceWorker" in navigator)) return;
  navigator.serviceWorker
    .register("service-worker.js")
    .then((registration) => registration.active && registration.update())
    .catch(() => {
      // Offline, or no worker at all: the page works as it is.
    });
}

start()
  .catch((error) => {
    $("loading").textContent = `The page could not start: ${error}`;
  })
  .finally(keepForOffline);
