// The page's JavaScript glue under node, against stand-ins for navigator.usb:
// it must pass the browser's answers on unchanged, send exactly the setup it
// is given, never leave a transfer hanging, and let one operation run at a
// time.
import assert from "node:assert/strict";
import { test } from "node:test";

import { bcdDevice, createUsbGlue } from "../../platform/d2xx/webusb/usb_glue.js";
import {
  Platform,
  createPageGlue,
  createRunner,
  createUnseenPage,
  kBusyLookDelayMs,
  kProgressDelayMs,
  kProgressStepMs,
  platformOf,
} from "../../ui/web/page_glue.js";

function domError(name) {
  const error = new Error(name);
  error.name = name;
  return error;
}

// A USBDevice whose transfers answer from `script` (a function of the setup).
function fakeDevice(fields, script = () => ({ status: "ok" })) {
  const device = {
    vendorId: 0x0403,
    productId: 0xd4c0,
    deviceVersionMajor: 6,
    deviceVersionMinor: 0,
    deviceVersionSubminor: 0,
    productName: "USB Temperature Controller",
    serialNumber: "Q1000001",
    opened: false,
    setups: [],
    closes: 0,
    ...fields,
    async open() {
      if (fields.openError) throw domError(fields.openError);
      device.opened = true;
    },
    async close() {
      device.closes += 1;
      device.opened = false;
    },
    async controlTransferIn(setup, length) {
      device.setups.push({ ...setup, length });
      return script(setup, length);
    },
    async controlTransferOut(setup, data) {
      device.setups.push({ ...setup, data });
      return script(setup);
    },
  };
  return device;
}

const fakeUsb = (devices) => ({ getDevices: async () => devices });

test("lists only the vendor's granted devices, each under a number that stays", async () => {
  const controller = fakeDevice({});
  const other = fakeDevice({ vendorId: 0x1234 });
  const cut = fakeDevice({ productId: 0x6001, productName: "FT232R USB UART", serialNumber: undefined });
  const glue = createUsbGlue(fakeUsb([other, controller, cut]));
  assert.equal(await glue.list(0x0403), "ok");
  assert.equal(glue.count(), 2);
  const first = glue.device(0);
  assert.deepEqual(
    { ...first, number: 0 },
    {
      number: 0,
      vendorId: 0x0403,
      productId: 0xd4c0,
      bcdDevice: 0x0600,
      productName: "USB Temperature Controller",
      serialNumber: "Q1000001",
    },
  );
  assert.equal(glue.device(1).serialNumber, null);
  await glue.list(0x0403);
  assert.equal(glue.device(0).number, first.number);
  assert.notEqual(glue.device(1).number, first.number);
});

test("bcdDevice packs the version as Chromium splits it", () => {
  assert.equal(bcdDevice({ deviceVersionMajor: 6, deviceVersionMinor: 0, deviceVersionSubminor: 0 }), 0x0600);
  assert.equal(bcdDevice({ deviceVersionMajor: 0x10, deviceVersionMinor: 2, deviceVersionSubminor: 3 }), 0x1023);
});

test("sends vendor requests to the device recipient, as given", async () => {
  const device = fakeDevice({}, (setup, length) => ({
    status: "ok",
    data: new DataView(new Uint8Array([0x03, 0x04, 0xff]).buffer, 0, length ?? 0),
  }));
  const glue = createUsbGlue(fakeUsb([device]));
  await glue.list(0x0403);
  const number = glue.device(0).number;
  assert.equal(await glue.open(number), "ok");
  const read = await glue.vendorIn(number, 0x90, 0, 1, 2, 1000);
  assert.equal(read.answer, "ok");
  assert.deepEqual([...read.data], [0x03, 0x04]);
  assert.equal(await glue.vendorOut(number, 0x91, 0x6001, 2, 1000), "ok");
  assert.deepEqual(device.setups, [
    { requestType: "vendor", recipient: "device", request: 0x90, value: 0, index: 1, length: 2 },
    { requestType: "vendor", recipient: "device", request: 0x91, value: 0x6001, index: 2, data: undefined },
  ]);
});

test("passes the browser's answers on: transfer statuses and error names", async () => {
  const answers = [
    () => ({ status: "stall" }),
    () => ({ status: "babble", data: new DataView(new ArrayBuffer(4)) }),
    () => Promise.reject(domError("NotFoundError")),
    () => Promise.reject(domError("NetworkError")),
    () => Promise.reject(new TypeError("bad")),
  ];
  let next = 0;
  const device = fakeDevice({}, () => answers[next++]());
  const glue = createUsbGlue(fakeUsb([device]));
  await glue.list(0x0403);
  const number = glue.device(0).number;
  assert.equal(await glue.vendorOut(number, 0x91, 0, 0, 1000), "stall");
  assert.equal((await glue.vendorIn(number, 0x90, 0, 0, 2, 1000)).answer, "babble");
  assert.equal(await glue.vendorOut(number, 0x91, 0, 0, 1000), "NotFoundError");
  assert.equal((await glue.vendorIn(number, 0x90, 0, 0, 2, 1000)).answer, "NetworkError");
  assert.equal(await glue.vendorOut(number, 0x91, 0, 0, 1000), "TypeError");
  assert.equal(await glue.vendorOut(9999, 0x91, 0, 0, 1000), "NotFoundError");

  const refused = fakeDevice({ openError: "SecurityError" });
  const chooser = {
    getDevices: async () => [refused],
    requestDevice: async () => Promise.reject(domError("NotFoundError")),
  };
  const other = createUsbGlue(chooser);
  await other.list(0x0403);
  assert.equal(await other.open(other.device(0).number), "SecurityError");
  assert.deepEqual(await other.choose([{ vendorId: 0x0403, productId: 0xd4c0 }]), {
    answer: "NotFoundError",
    number: 0,
  });
});

test("a transfer that never settles times out and closes the device", async () => {
  const device = fakeDevice({}, () => new Promise(() => {}));
  let fire;
  const timers = { setTimeout: (callback) => ((fire = callback), 1), clearTimeout: () => {} };
  const glue = createUsbGlue(fakeUsb([device]), timers);
  await glue.list(0x0403);
  const number = glue.device(0).number;
  await glue.open(number);
  const pending = glue.vendorOut(number, 0x91, 0, 0, 5000);
  await Promise.resolve();
  fire();
  assert.equal(await pending, "timeout");
  assert.equal(device.closes, 1);
  assert.equal(device.opened, false);
});

test("reads sent together: those answered keep their answers, those still out time out at once", async () => {
  // Word 1 is never answered; words 0 and 2 are, one of them with a stall.
  const device = fakeDevice({}, (setup) =>
    setup.index === 1
      ? new Promise(() => {})
      : { status: setup.index === 0 ? "ok" : "stall", data: new DataView(new Uint8Array([setup.index, 0]).buffer) },
  );
  const set = [];
  const cleared = [];
  const timers = {
    setTimeout: (callback, ms) => set.push({ callback, ms }) - 1,
    clearTimeout: (timer) => cleared.push(timer),
  };
  const glue = createUsbGlue(fakeUsb([device]), timers);
  await glue.list(0x0403);
  const number = glue.device(0).number;
  await glue.open(number);
  const pending = glue.vendorInMany(number, 0x90, 0, [0, 1, 2], 2, 5000);
  for (let i = 0; i < 5; ++i) await Promise.resolve();
  assert.deepEqual(set.map((timer) => timer.ms), [5000], "one timer for the batch");
  set[0].callback();
  const answers = await pending;
  assert.deepEqual(
    answers.map(({ answer, data }) => [answer, [...data]]),
    [["ok", [0, 0]], ["timeout", []], ["stall", [2, 0]]],
  );
  assert.equal(device.closes, 1);
  // All answered in time: the timer is cleared, and nothing is closed.
  const quick = glue.vendorInMany(number, 0x90, 0, [0, 2], 2, 5000);
  assert.deepEqual((await quick).map(({ answer }) => answer), ["ok", "stall"]);
  assert.deepEqual(cleared, [1]);
  assert.equal(device.closes, 1);
  assert.deepEqual(await glue.vendorInMany(number, 0x90, 0, [], 2, 5000), []);
});

test("no WebUSB: the glue says so", async () => {
  const glue = createUsbGlue(undefined);
  assert.equal(glue.available(), false);
  assert.equal(await glue.list(0x0403), "TypeError");
  assert.equal(glue.count(), 0);
});

test("the platform is read from what the browser tells", () => {
  const cases = [
    [{ userAgentData: { platform: "Linux" } }, Platform.Linux],
    [{ userAgentData: { platform: "Windows" } }, Platform.Windows],
    [{ userAgentData: { platform: "macOS" } }, Platform.Mac],
    [{ userAgentData: { platform: "Chrome OS" } }, Platform.ChromeOs],
    [{ userAgentData: { platform: "Android" } }, Platform.Android],
    [{ platform: "Linux armv8l", userAgent: "Mozilla/5.0 (Linux; Android 14)" }, Platform.Android],
    [{ platform: "Win32", userAgent: "" }, Platform.Windows],
    [{ platform: "MacIntel" }, Platform.Mac],
    [{ platform: "Linux x86_64", userAgent: "X11; CrOS x86_64" }, Platform.ChromeOs],
    [{ platform: "" }, Platform.Other],
  ];
  for (const [nav, expected] of cases) assert.equal(platformOf(nav), expected, JSON.stringify(nav));
});

test("one operation at a time: presses while busy are not taken", async () => {
  const busy = [];
  const runner = createRunner((value) => busy.push(value));
  let finish;
  const first = runner.run(() => new Promise((resolve) => (finish = resolve)));
  assert.equal(runner.busy, true);
  assert.equal(await runner.run(async () => assert.fail("ran while busy")), false);
  finish();
  assert.equal(await first, true);
  assert.equal(runner.busy, false);
  await assert.rejects(runner.run(async () => { throw new Error("boom"); }), /boom/);
  assert.equal(runner.busy, false);
  assert.deepEqual(busy, [true, false, true, false]);
});

test("after a failed transfer, a listed device is given a moment to be reported unplugged", async () => {
  // The browser lists the device until it tells of the unplug, which it
  // does some time after the transfer the unplug broke has failed.
  function browserWith(device) {
    const listeners = new Set();
    const usb = {
      listed: [device],
      getDevices: async () => usb.listed.slice(),
      addEventListener: (type, listener) => type === "disconnect" && listeners.add(listener),
      removeEventListener: (type, listener) => listeners.delete(listener),
      listeners,
      unplug() {
        usb.listed = [];
        for (const listener of [...listeners]) listener({ device });
      },
    };
    return usb;
  }
  const pending = new Map();
  let nextTimer = 1;
  const timers = {
    setTimeout: (callback, ms) => (pending.set(nextTimer, { callback, ms }), nextTimer++),
    clearTimeout: (timer) => pending.delete(timer),
  };
  const settle = () => new Promise((resolve) => setImmediate(resolve));

  for (const [name, act, expected] of [
    ["reported gone while waiting", (usb) => usb.unplug(), false],
    ["still there when the moment is over", () => [...pending.values()][0].callback(), true],
  ]) {
    const device = fakeDevice({});
    const usb = browserWith(device);
    const glue = createUsbGlue(usb, timers);
    await glue.list(0x0403);
    const answer = glue.connected(glue.device(0).number);
    await settle();
    assert.equal(pending.size, 1, name);
    assert.equal([...pending.values()][0].ms, 500, name);
    act(usb);
    assert.equal(await answer, expected, name);
    assert.equal(pending.size, 0, `${name}: the timer is cleared`);
    assert.equal(usb.listeners.size, 0, `${name}: the listener is removed`);
  }

  // Not listed at all, or never known: no wait.
  const device = fakeDevice({});
  const usb = browserWith(device);
  const glue = createUsbGlue(usb, timers);
  await glue.list(0x0403);
  usb.listed = [];
  assert.equal(await glue.connected(glue.device(0).number), false);
  assert.equal(await glue.connected(9999), false);
  assert.equal(pending.size, 0);
});

// A clock of our own: setTimeout and clearTimeout, and advance(ms), which
// fires what falls due meanwhile, in order.
function fakeClock() {
  let now = 0;
  let timers = [];
  return {
    setTimeout: (callback, ms) => {
      const timer = { at: now + ms, callback };
      timers.push(timer);
      return timer;
    },
    clearTimeout: (timer) => (timers = timers.filter((t) => t !== timer)),
    advance(ms) {
      const until = now + ms;
      for (let next = timers.sort((a, b) => a.at - b.at)[0]; next && next.at <= until; next = timers[0]) {
        timers.shift();
        now = next.at;
        next.callback();
      }
      now = until;
    },
    get pending() {
      return timers.length;
    },
  };
}

// The page's progress bar on a stand-in document and a clock of our own:
// what the bar shows at each moment, or null while it is not up.
function progressPage() {
  const elements = {
    "progress-row": { hidden: true },
    "progress-label": { textContent: "" },
    progress: { max: 1, value: 0 },
  };
  const clock = fakeClock();
  const glue = createPageGlue({ getElementById: (id) => elements[id] }, clock);
  return {
    glue,
    advance: clock.advance,
    shown: () =>
      elements["progress-row"].hidden
        ? null
        : `${elements["progress-label"].textContent.split(" ")[0]} ${elements.progress.value}/${elements.progress.max}`,
  };
}

test("a quick phase never brings the progress bar up; a long one does, late and at a measured pace", () => {
  const quick = progressPage();
  for (let done = 0; done <= 64; ++done) {
    quick.glue.progress(false, done, 64);
    quick.advance(1);
  }
  quick.glue.progress(false, 0, 0);
  quick.advance(1000);
  assert.equal(quick.shown(), null);

  const slow = progressPage();
  const drawn = [];
  // One request every 10 ms, for 600 ms.
  for (let done = 0; done <= 60; ++done) {
    slow.glue.progress(true, done, 60);
    slow.advance(10);
    if (drawn.at(-1) !== slow.shown()) drawn.push(slow.shown());
  }
  assert.equal(drawn[0], null);
  // Up after the delay, with the last step reported by then.
  assert.equal(drawn[1], `Writing ${kProgressDelayMs / 10 - 1}/60`);
  // After it came up, one change per step at most.
  const steps = Math.floor((600 - kProgressDelayMs) / kProgressStepMs);
  assert.ok(drawn.length - 2 <= steps, `${drawn.length - 2} changes in ${600 - kProgressDelayMs} ms`);
  assert.ok(drawn.length - 2 >= steps - 1);
  slow.glue.progress(true, 0, 0);
  assert.equal(slow.shown(), null);
  // Nothing left to fire that would bring it up again.
  slow.advance(1000);
  assert.equal(slow.shown(), null);
});

// The busy look on a stand-in document: the buttons' and the section's
// attributes, what the live region announced, and a message box.
function busyPage() {
  const attributes = (values = {}) => ({
    values,
    setAttribute(name, value) {
      this.values[name] = value;
    },
    getAttribute(name) {
      return this.values[name] ?? null;
    },
  });
  const announced = [];
  const live = { textContent: "", append: (node) => announced.push(node.text) };
  const box = {
    ...attributes(),
    classList: { toggle() {} },
    addEventListener() {},
    showModal() {
      box.open = true;
    },
  };
  const elements = {
    look: attributes(),
    upgrade: attributes(),
    controller: attributes({ "aria-busy": "false" }),
    live,
    box,
    "box-caption": {},
    "box-text": {},
    "box-icon": {},
    "last-message": {},
    "box-ok": { focus() {} },
  };
  const clock = fakeClock();
  const doc = {
    getElementById: (id) => elements[id],
    createTextNode: (text) => ({ text }),
    activeElement: null,
    body: {},
  };
  const glue = createPageGlue(doc, clock);
  return {
    glue,
    clock,
    announced,
    // The buttons' aria-disabled and the section's aria-busy.
    state: () => [
      elements.look.getAttribute("aria-disabled"),
      elements.upgrade.getAttribute("aria-disabled"),
      elements.controller.getAttribute("aria-busy"),
    ],
  };
}

test("the busy look comes up for an operation that lasts or shows a message, not for a quick one", () => {
  // A quick operation: busy at once for assistive technology, nothing drawn.
  const quick = busyPage();
  quick.glue.busy(true, "Looking for the device…");
  assert.deepEqual(quick.state(), [null, null, "true"]);
  quick.clock.advance(kBusyLookDelayMs - 1);
  quick.glue.busy(false);
  assert.deepEqual(quick.state(), [null, null, "false"]);
  quick.clock.advance(1000);
  assert.deepEqual(quick.state(), [null, null, "false"]);
  assert.deepEqual(quick.announced, []);

  // One that lasts: the look and its words, once; gone at the end.
  const long = busyPage();
  long.glue.busy(true, "Upgrading…");
  long.clock.advance(kBusyLookDelayMs);
  assert.deepEqual(long.state(), ["true", "true", "true"]);
  assert.deepEqual(long.announced, ["Upgrading…"]);
  long.clock.advance(1000);
  long.glue.busy(false);
  assert.deepEqual(long.state(), ["false", "false", "false"]);
  assert.deepEqual(long.announced, ["Upgrading…"]);

  // One that shows a message at once: the buttons behind it are unavailable
  // from then on, and nothing fires later to announce the operation's words
  // over the message, nor to bring the look back after the end.
  const message = busyPage();
  message.glue.busy(true, "Looking for the device…");
  message.clock.advance(5);
  message.glue.showBox("Thermaport", "Found", false);
  assert.deepEqual(message.state(), ["true", "true", "true"]);
  assert.equal(message.clock.pending, 0);
  message.glue.busy(false);
  message.clock.advance(1000);
  assert.deepEqual(message.state(), ["false", "false", "false"]);
  assert.deepEqual(message.announced, []);
});

test("the page the module warms up on takes every call the page takes", async () => {
  // A call the page has and the unseen page lacks would fail the warm-up,
  // and with it the page's start.
  const page = createPageGlue({ getElementById: () => null });
  const unseen = createUnseenPage();
  assert.deepEqual(Object.keys(unseen).sort(), Object.keys(page).sort());
  for (const name of Object.keys(page)) assert.equal(typeof unseen[name], typeof page[name], name);
  // Its messages are answered at once: the warm-up waits for nobody.
  await unseen.showBox("Thermaport", "Upgraded", false);
});
