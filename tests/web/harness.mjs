// What the page's end-to-end tests and benchmark share: the emulator's
// control socket, the page's server, Debian's chromium, and a user who
// presses a button and answers every message the page shows.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { createConnection } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";
import { chromium } from "playwright-core";

import { serve } from "../../scripts/serve-web.mjs";

// The flags that keep Chromium off this closed network and out of the
// sandbox it cannot have as root.
export const chromiumFlags = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// The emulator's control socket: send a line, get its answer.
export async function connectEmulator(path = process.env.THERMAPORT_EMULATOR_SOCKET) {
  if (!path) throw new Error("run under web_usb_emulator (tests/web/run-e2e.sh)");
  const socket = createConnection(path);
  await new Promise((resolve, reject) => socket.once("connect", resolve).once("error", reject));
  let buffer = "";
  const waiting = [];
  // The emulator gone, nothing here can go on.
  socket.on("close", () => {
    for (const answer of waiting.splice(0)) answer("error emulator closed");
  });
  socket.on("data", (chunk) => {
    buffer += chunk;
    for (let end = buffer.indexOf("\n"); end >= 0; end = buffer.indexOf("\n")) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      waiting.shift()(line);
    }
  });
  const send = (line) =>
    new Promise((resolve, reject) => {
      waiting.push((answer) => {
        if (answer.startsWith("ok")) resolve(answer.slice(3));
        else reject(new Error(`emulator: ${line}: ${answer}`));
      });
      socket.write(`${line}\n`);
    });
  return {
    send,
    bytes: async (what = "eeprom") => Buffer.from(await send(what), "hex"),
    close: () => socket.end(),
  };
}

// Pull the chip plugged in so far, run `lines` (the first plugs the new
// one), and wait until the browser has seen both: a page that found no
// device would open the device chooser, which headless Chromium never
// answers.
export async function plugSettled(session, emulator, lines) {
  await emulator.send("unplug").catch(() => {});
  await session.devicesListed(0);
  for (const line of lines) await emulator.send(line);
  await session.devicesListed(1);
}

// The byte offsets where two images differ.
export function changedBytes(before, after) {
  const changed = [];
  for (let i = 0; i < before.length; ++i) if (before[i] !== after[i]) changed.push(i);
  return changed;
}

// What each thread of each Chromium process is doing: said when a browser
// hangs, so that a hang can be told from a slow start.
function chromiumThreads() {
  const lines = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "latin1").startsWith("/usr/lib/chromium/")) continue;
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "latin1");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const [state, , , , , , , , , , , utime, stime] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const wchan = readFileSync(`/proc/${pid}/task/${tid}/wchan`, "latin1");
        lines.push(`${pid}/${tid} ${name} ${state} cpu=${Number(utime) + Number(stime)} ${wchan}`);
      }
    } catch {
      // Gone meanwhile.
    }
  }
  return lines.join("\n");
}

async function launchOn(origin, { headless, args }) {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless,
    args: [...chromiumFlags, ...args],
  });
  try {
    // A page of the origin that watches which devices the browser lists.
    const observer = await (await browser.newContext()).newPage();
    await observer.goto(`${origin}/60-thermaport.rules`, {
      waitUntil: "domcontentloaded",
      timeout: 15000,
    });
    return { browser, observer };
  } catch (error) {
    process.stderr.write(`chromium: ${error.message.split("\n")[0]}; its threads:\n${chromiumThreads()}\n`);
    await browser.close().catch(() => {});
    throw error;
  }
}

// A browser, and the page's server on the port the test policy names;
// `folder` serves another copy of the page.
export async function startBrowser({ headless = true, args = [], folder } = {}) {
  const server = await serve(
    folder ?? process.env.THERMAPORT_PAGE_DIR ?? "dist/web",
    Number(process.env.THERMAPORT_PAGE_PORT ?? 0),
  );
  const origin = `http://127.0.0.1:${server.address().port}`;
  let serving = true;
  const stopServer = () => {
    if (!serving) return;
    serving = false;
    server.closeAllConnections();
    server.close();
  };
  let launched;
  try {
    // Now and then a freshly started headless Chromium never loads its
    // first page, a plain text file, before the page and the device are
    // even in play: that browser is left and a new one started, once.
    const options = { headless, args };
    launched = await launchOn(origin, options).catch(() => launchOn(origin, options));
  } catch (error) {
    // A server left running would keep the test process alive for good,
    // and the next case could not take the origin's port.
    stopServer();
    throw error;
  }
  const { browser, observer } = launched;
  return {
    // The origin the test policy grants the controller's ids (run-e2e.sh).
    origin,
    // No chooser can be answered in it: openPage plays the person at it.
    headless,
    // The same server under a name the policy grants nothing: there a page
    // gets a device only through the browser's chooser.
    chooserOrigin: `http://localhost:${server.address().port}`,
    server,
    // The network gone: the page's server stops for good.
    stopServer,
    browser,
    // Wait until the browser lists `count` granted devices.
    async devicesListed(count) {
      await observer.waitForFunction(
        async (n) => (await navigator.usb.getDevices()).length === n,
        count,
        { timeout: 15000, polling: 50 },
      );
    },
    async close() {
      await browser.close();
      stopServer();
    },
  };
}

// Recorded in the page as the user meets it, in the words of the native
// tests' recording UI: "info: ...", "error: ...", "status: ...",
// "upgrade: on/off". With `standIn`, a person at the browser's device
// chooser is played too: headless Chromium opens a chooser nobody can see or
// answer, so there the first granted device the filters match is chosen at
// once (none: cancelled). The real chooser, answered from the keyboard, is
// chooser.test.mjs's.
function recordWhatTheUserSees(standIn) {
  window.thermaportSeen = [];
  window.thermaportBoxes = 0;
  // Each element that took the focus, in order (its id): a message answered
  // and the next one opened at once leave both.
  window.thermaportFocusLog = [];
  document.addEventListener("focusin", (event) => window.thermaportFocusLog.push(event.target.id), true);
  const seen = window.thermaportSeen;
  document.addEventListener("DOMContentLoaded", () => {
    const box = document.getElementById("box");
    const status = document.getElementById("status");
    const upgrade = document.getElementById("upgrade");
    // One observer, so that what happened in one task keeps its order.
    const observer = new MutationObserver((records) => {
      for (const record of records) {
        if (record.target === box) {
          if (!box.open) continue;
          window.thermaportBoxes += 1;
          const kind = box.classList.contains("error") ? "error" : "info";
          seen.push(`${kind}: ${document.getElementById("box-text").textContent}`);
        } else if (record.target === upgrade) {
          seen.push(`upgrade: ${upgrade.disabled ? "off" : "on"}`);
        } else if (record.type === "childList") {
          seen.push(`status: ${status.textContent}`);
        }
      }
    });
    observer.observe(box, { attributes: true, attributeFilter: ["open"] });
    observer.observe(upgrade, { attributes: true, attributeFilter: ["disabled"] });
    observer.observe(status, { childList: true });
  });
  // Each time the page asks for the browser's device chooser, and how it
  // ended ("" while it is open).
  window.thermaportChoosers = [];
  if (window.USB && standIn) {
    USB.prototype.requestDevice = async function (options) {
      const shown = { answer: "" };
      window.thermaportChoosers.push(shown);
      const matches = (device) =>
        options.filters.some((f) => f.vendorId === device.vendorId && f.productId === device.productId);
      const chosen = (await this.getDevices()).find(matches);
      shown.answer = chosen ? "chosen" : "NotFoundError";
      if (!chosen) throw new DOMException("No device selected.", "NotFoundError");
      return chosen;
    };
  } else if (window.USB) {
    const request = USB.prototype.requestDevice;
    USB.prototype.requestDevice = function (options) {
      const shown = { answer: "" };
      window.thermaportChoosers.push(shown);
      const answer = request.call(this, options);
      answer.then(
        () => (shown.answer = "chosen"),
        (error) => (shown.answer = error.name),
      );
      return answer;
    };
  }
}

// In the page, before its scripts (an init script): each WebUSB call the
// page makes, in window.thermaportUsbCalls, with its request and when it
// was made and settled (the chooser's are window.thermaportChoosers).
export function recordUsbCalls() {
  const calls = (window.thermaportUsbCalls = []);
  const wrap = (prototype, name, details) => {
    const call = prototype[name];
    prototype[name] = function (...args) {
      const noted = { name, ...details(...args), start: performance.now(), end: Infinity };
      calls.push(noted);
      const settled = () => (noted.end = performance.now());
      const result = call.apply(this, args);
      result.then(settled, settled);
      return result;
    };
  };
  wrap(USB.prototype, "getDevices", () => ({}));
  wrap(USBDevice.prototype, "open", () => ({}));
  wrap(USBDevice.prototype, "close", () => ({}));
  wrap(USBDevice.prototype, "controlTransferIn", (setup, length) => ({ setup, length }));
  wrap(USBDevice.prototype, "controlTransferOut", (setup, data) => ({
    setup,
    data: data === undefined ? undefined : [...new Uint8Array(data.buffer ?? data)],
  }));
}

export async function openPage(session, { query = "", viewport, beforeLoad, origin, context } = {}) {
  // A context of its own, unless the case goes on in one it has (a user
  // who comes back to the page).
  const ownContext = !context;
  context ??= await session.browser.newContext({ viewport: viewport ?? { width: 1280, height: 800 } });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  await page.addInitScript(recordWhatTheUserSees, session.headless);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(`${origin ?? session.origin}/${query}`);
  await page.waitForSelector("html[data-ready=true]", { timeout: 20000 });
  return {
    page,
    problems,
    context,
    seen: () => page.evaluate(() => window.thermaportSeen.slice()),
    close: () => (ownContext ? context.close() : page.close()),
  };
}

// Press a button and dismiss every message with OK, as the user does, until
// the operation is over.
export async function press(page, id, { timeout = 60000 } = {}) {
  // Messages can follow one another at once: each is answered once, by
  // its number.
  let answered = await page.evaluate(() => window.thermaportBoxes);
  await page.click(`#${id}`);
  try {
    for (;;) {
      // Waited for in the page, on its changes: polling on every frame
      // would keep the browser drawing frames while the page works, and
      // slow down what the benchmark times.
      await page.evaluate(
        ([n, ms]) =>
          new Promise((resolve, reject) => {
            const box = document.getElementById("box");
            const controller = document.getElementById("controller");
            const due = () =>
              (box.open && window.thermaportBoxes > n) || controller.getAttribute("aria-busy") === "false";
            if (due()) return resolve();
            const observer = new MutationObserver(() => {
              if (!due()) return;
              observer.disconnect();
              clearTimeout(timer);
              resolve();
            });
            const timer = setTimeout(() => {
              observer.disconnect();
              reject(new Error(`no message and still busy after ${ms} ms`));
            }, ms);
            observer.observe(box, { attributes: true, attributeFilter: ["open"] });
            observer.observe(controller, { attributes: true, attributeFilter: ["aria-busy"] });
          }),
        [answered, timeout],
      );
      const shown = await page.evaluate(() =>
        document.getElementById("box").open ? window.thermaportBoxes : 0,
      );
      if (shown <= answered) return;
      answered = shown;
      await page.click("#box-ok");
    }
  } catch (error) {
    const state = await page.evaluate(() => ({
      seen: window.thermaportSeen.join(" | "),
      box: document.getElementById("box").open,
      busy: document.getElementById("controller").getAttribute("aria-busy"),
      loading: document.getElementById("loading").textContent,
    }));
    throw new Error(`pressing ${id}: ${error.message}; page: ${JSON.stringify(state)}`);
  }
}

export async function guidance(page) {
  return page.evaluate(() => {
    const shown = [...document.querySelectorAll("[data-guide]")].find((guide) => !guide.hidden);
    return document.getElementById("guidance").hidden || !shown ? "" : shown.dataset.guide;
  });
}

// What a screen reader is told has the focus: the focused node of the
// browser's accessibility tree, with the DOM element's id beside it.
export async function focusedNode(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    // The document itself counts as focused too: the control is the one inside it.
    const node = nodes
      .filter((n) => n.properties?.some((p) => p.name === "focused" && p.value.value))
      .find((n) => n.role?.value !== "RootWebArea");
    const id = await page.evaluate(() => document.activeElement?.id ?? "");
    return node
      ? {
          id,
          role: node.role?.value,
          name: node.name?.value ?? "",
          description: node.description?.value ?? "",
        }
      : { id, role: "", name: "", description: "" };
  } finally {
    await cdp.detach();
  }
}

// Make the next Tab start from the top of the page, as on a fresh visit:
// the heading, focused for a moment, is where the browser's next Tab
// starts from.
export async function fromTheTop(page) {
  await page.evaluate(() => {
    const heading = document.querySelector("h1");
    heading.tabIndex = -1;
    heading.focus();
    heading.removeAttribute("tabindex");
  });
}

// The ids of the controls Tab visits, from the top of the page, once round.
export async function tabOrder(page) {
  await fromTheTop(page);
  const order = [];
  for (let i = 0; i < 20; ++i) {
    await page.keyboard.press("Tab");
    const id = await page.evaluate(() => {
      const focused = document.activeElement;
      return focused === document.body ? "" : focused.id || focused.textContent;
    });
    if (id === "" || order.includes(id)) break;
    order.push(id);
  }
  return order;
}

// Answer the browser's device chooser from the keyboard, as a person does:
// the `choose`-th device of its list (1: the first), or Cancel (0). The
// chooser must come up within `within` ms of the call (it is the page's
// `count`-th). A headful browser only (headless Chromium never shows it);
// the keys go to the display's focused window, the browser's.
export async function answerChooser(page, { count, choose = 1, within = 10000 }) {
  await page
    .waitForFunction((n) => window.thermaportChoosers.length >= n, count, { timeout: within })
    .catch(() => {
      throw new Error(`the device chooser did not come up (asked for it ${count} times)`);
    });
  // The chooser fills its list from the browser's device service meanwhile.
  for (let attempt = 0; attempt < 2; ++attempt) {
    await sleep(1000);
    const keys = choose > 0 ? ["shift+Tab", "shift+Tab", ...Array(choose).fill("Down"), "Return"] : ["Escape"];
    execFileSync("xdotool", ["key", "--delay", "50", ...keys]);
    const answered = await page
      .waitForFunction((n) => window.thermaportChoosers[n - 1].answer !== "", count, { timeout: 5000 })
      .then(() => true)
      .catch(() => false);
    if (answered) return page.evaluate((n) => window.thermaportChoosers[n - 1].answer, count);
  }
  throw new Error("the device chooser took no answer");
}

// The devices the page has been granted: product name and serial number.
export async function grantedTo(page) {
  return page.evaluate(async () =>
    (await navigator.usb.getDevices()).map((device) => `${device.productName}|${device.serialNumber ?? ""}`),
  );
}
