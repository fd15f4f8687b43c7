// The page's start: load the module, hand it the browser's USB and the
// page, and wire the buttons to its exports.
import createThermaport from "./thermaport.js";
import { createUsbGlue } from "./usb_glue.js";
import { createPageGlue, createRunner, platformOf } from "./page_glue.js";

const $ = (id) => document.getElementById(id);
const demo = new URLSearchParams(location.search).has("demo");
const usb = navigator.usb;
const page = createPageGlue(document);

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

  const controller = $("controller");
  const runner = createRunner((busy) => {
    $("actions").disabled = busy || !canUse;
    controller.setAttribute("aria-busy", String(busy));
  });
  $("box-ok").addEventListener("click", () => $("box").close());
  $("look").addEventListener("click", () =>
    runner.run(async () => {
      page.announce("Looking for the device…");
      await call("thermaport_look_for_device");
    }),
  );
  $("upgrade").addEventListener("click", () =>
    runner.run(async () => {
      page.announce("Upgrading…");
      await call("thermaport_upgrade");
    }),
  );
  $("maker").addEventListener("click", () => {
    if (!runner.busy) module.ccall("thermaport_open_maker_site", null, [], []);
  });

  module.ccall("thermaport_start", null, ["number", "number"], [demo ? 1 : 0, platformOf(navigator)]);
  $("maker").disabled = false;
  $("actions").disabled = !canUse;
  $("loading").hidden = true;
  controller.setAttribute("aria-busy", "false");
  document.documentElement.dataset.ready = "true";
  performance.mark("thermaport:ready");
}

start().catch((error) => {
  $("loading").textContent = `The page could not start: ${error}`;
});
