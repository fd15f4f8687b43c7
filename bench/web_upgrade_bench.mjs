// The page's figures: the bytes a visit costs over the wire (gzipped, and
// measured at the server with the service worker: a first visit and one
// after it), the time from navigation to a usable page in headless
// Chromium, and a whole upgrade (Look for Device, then Upgrade) on the
// emulated FT232R against two others on the same emulated chip, in the same
// run: the native program's workflow, and the browser's floor, the same
// WebUSB requests in the same batches from a bare document of the page's
// origin with no Wasm and no rules (web_floor.mjs), each operation
// started by a mouse click on a button, as the page's are. The page over the
// floor is the page's own cost; the floor over the native program is the
// browser's. The time the user spends reading messages is not counted:
// the page marks when each message opens and closes. Nothing polls the
// pages while they work, and the page answers its own messages.
// Each press waits for a quiet machine. Opening a page opens a browser
// window, and the browser's own interface renderer for it then works for
// most of a second (about 0.6 s of one CPU, measured; the page's renderer
// is idle by then). A person reads the page before pressing anything, and
// what an operation ended with before the next press; a bench that pressed
// at once would time that work against the upgrade.
// It ends with the figures in one line: the bytes of the page's files, the
// module's share of them, and page / floor on the cores it ran on.
//   scripts/web.sh --bench [runs] [--report]      (default 10 runs)
// Exits 1 when a figure misses its target: at most 100 KB for the page's
// files, gzipped one by one, and an upgrade within 1.10 times the floor's.
// With --report (CI) a timed figure that misses its target is said, and
// not failed on: how fast a shared or small machine runs is no fault.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { availableParallelism, cpus } from "node:os";
import { extname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { connectEmulator, openPage, plugSettled, recordUsbCalls, startBrowser } from "../tests/web/harness.mjs";
import { batchesOf, installFloor, requestTime } from "./web_floor.mjs";

const args = process.argv.slice(2);
const report = args.includes("--report");
const runs = Math.max(1, Number(args.find((arg) => /^\d+$/.test(arg)) ?? 10));
const pageDir = process.env.THERMAPORT_PAGE_DIR ?? "dist/web";
const kMaxGzippedBytes = 100 * 1024;
const kMaxFloorRatio = 1.1;
// The cores this run may use (taskset limits them), of the machine's.
const cores = `${availableParallelism()} of ${cpus().length} cores`;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Wait until every CPU has been at least 90% idle for 200 ms (at most 5 s);
// false when the machine never went quiet. Each CPU on its own: on many
// cores one thread still at work (the browser compiling the page's code in
// the background, say) leaves the machine as a whole nearly idle.
async function quiet() {
  const ticks = () =>
    readFileSync("/proc/stat", "latin1")
      .split("\n")
      .filter((line) => /^cpu\d+ /.test(line))
      .map((line) => {
        const [, ...counts] = line.trim().split(/\s+/).map(Number);
        return { idle: counts[3] + counts[4], total: counts.reduce((sum, count) => sum + count, 0) };
      });
  for (const end = performance.now() + 5000; performance.now() < end; ) {
    const before = ticks();
    await sleep(200);
    const after = ticks();
    const idle = (cpu, i) => (cpu.idle - before[i].idle) / Math.max(1, cpu.total - before[i].total);
    if (after.every((cpu, i) => idle(cpu, i) >= 0.9)) return true;
  }
  return false;
}

// --- bytes over the wire --------------------------------------------------
// Each of the page's files gzipped on its own (gzip -9), as a server sends
// them. What a visit loads: the page's files and its service worker; not
// the udev rule (downloaded on request), nor the manifest and the app icon
// (fetched when the page is installed, and by the worker for its copy).
// All of them: what the worker keeps, the target's measure.
const groups = { HTML: [".html"], JS: [".js"], Wasm: [".wasm"], "CSS and icon": [".css", ".svg"] };
const sizes = {};
let visit = 0;
let total = 0;
for (const file of readdirSync(pageDir)) {
  const bytes = execFileSync("gzip", ["-9", "-c", join(pageDir, file)]).length;
  total += bytes;
  const group = Object.keys(groups).find((name) => groups[name].includes(extname(file)));
  if (!group) continue;
  sizes[group] = (sizes[group] ?? 0) + bytes;
  visit += bytes;
}
const moduleShare = `the module ${kb(sizes.Wasm ?? 0)}, ${((100 * (sizes.Wasm ?? 0)) / total).toFixed(0)}%`;
console.log("Bytes over the wire for one visit (gzip -9):");
for (const name of Object.keys(groups)) {
  console.log(`  ${name.padEnd(14)} ${String(sizes[name] ?? 0).padStart(7)} bytes`);
}
console.log(`  ${"total".padEnd(14)} ${String(visit).padStart(7)} bytes  (${kb(visit)})`);
console.log(`The page's files, all of them: ${total} bytes (${kb(total)}; ${moduleShare}; target <= 100 KB)`);

// --- the page and the upgrade ---------------------------------------------
// How busy the machine was: its load averages over 1 and 5 minutes.
const load = () => readFileSync("/proc/loadavg", "latin1").split(" ").slice(0, 2).join(", ");
const loadBefore = load();
const emulator = await connectEmulator();
const session = await startBrowser();
let failed = total > kMaxGzippedBytes;

// The page's time in an operation: from its start to its end, less the
// time messages stood open.
function pageTime() {
  const span = (start, end) => {
    const starts = performance.getEntriesByName(start);
    const ends = performance.getEntriesByName(end);
    return starts.reduce((sum, mark, i) => sum + (ends[i].startTime - mark.startTime), 0);
  };
  return span("thermaport:operation-start", "thermaport:operation-end") - span("thermaport:box-open", "thermaport:box-closed");
}

// In the page: each message is answered a little after it opens, as a
// person answers it, by the page's own OK button. Answered from outside
// (a click sent by the bench, then the bench asking the page whether
// another message is up), the bench's own scripts would run in the page
// while it goes on with the controller after the message, which the
// floor, with no messages, never pays for.
function answerMessagesInPage() {
  document.addEventListener("DOMContentLoaded", () => {
    const box = document.getElementById("box");
    new MutationObserver(() => {
      if (box.open) setTimeout(() => document.getElementById("box-ok").click(), 50);
    }).observe(box, { attributes: true, attributeFilter: ["open"] });
  });
}

// A click on the button `id` of `page`, as the mouse makes it, where the
// page has it now. Playwright's own click would first run its scripts in
// the page to find the button and see that it holds still, and what they
// leave in the page's memory would be collected while the page works.
async function clickAt(page, id) {
  const { x, y } = await page.evaluate((id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }, id);
  return () => page.mouse.click(x, y);
}

// Press with `click` and wait, without looking in meanwhile, for the
// page's operation to end: its `count`-th.
async function pressAndWait(page, click, count) {
  const over = page.evaluate(
    (n) =>
      new Promise((resolve) => {
        const done = () => performance.getEntriesByName("thermaport:operation-end").length >= n;
        if (done()) return resolve();
        const observer = new PerformanceObserver(() => {
          if (!done()) return;
          observer.disconnect();
          resolve();
        });
        observer.observe({ type: "mark" });
      }),
    count,
  );
  await click();
  await over;
}

// Look for Device and Upgrade on a fresh old chip, in a page opened for it
// that notes its WebUSB requests: its time, the part of it spent waiting
// on requests, and the requests of each operation in their batches.
async function pageUpgrade() {
  await plugSettled(session, emulator, ["plug old"]);
  const opened = await openPage(session, {
    beforeLoad: async (page) => {
      await page.addInitScript(recordUsbCalls);
      await page.addInitScript(answerMessagesInPage);
    },
  });
  // Before each press: a person reads what an operation ended with before
  // pressing the next button. Pressed at once, the second press met the
  // browser still drawing at the display's pace, and its first request
  // waited for the next frame (8 to 11 ms, in the page and the floor alike).
  // Each button is found before the wait for a quiet machine, as the
  // floor's are.
  const look = await clickAt(opened.page, "look");
  let wasQuiet = await quiet();
  await pressAndWait(opened.page, look, 1);
  const upgrade = await clickAt(opened.page, "upgrade");
  wasQuiet = (await quiet()) && wasQuiet;
  await pressAndWait(opened.page, upgrade, 2);
  const seen = await opened.seen();
  if (seen.at(-1) !== "info: Upgraded") throw new Error(`page run: ${seen.join(" | ")}`);
  const operations = batchesOf(
    await opened.page.evaluate(() => window.thermaportUsbCalls),
    await opened.page.evaluate(() => {
      const ends = performance.getEntriesByName("thermaport:operation-end");
      return performance
        .getEntriesByName("thermaport:operation-start")
        .map((mark, i) => ({ start: mark.startTime, end: ends[i].startTime }));
    }),
  );
  const total = await opened.page.evaluate(pageTime);
  await opened.close();
  return { total, requests: requestTime(operations), operations, wasQuiet };
}

try {
  // Bytes over the wire with the service worker, counted at the server: a
  // first visit (the page, then the worker's copy of its files, most of
  // them answered 304 from what the visit just loaded), and a visit after
  // it (the page from the worker's cache; the server is asked only whether
  // the worker is still the newest).
  {
    // The server's count once nothing has been sent for a second.
    const settled = async () => {
      for (let last = -1, now = session.server.bytesSent(); ; last = now, now = session.server.bytesSent()) {
        if (now === last) return now;
        await sleep(1000);
      }
    };
    let before = 0;
    const opened = await openPage(session, { beforeLoad: () => (before = session.server.bytesSent()) });
    await opened.page.evaluate(() => navigator.serviceWorker.ready);
    const first = (await settled()) - before;
    await opened.page.reload();
    await opened.page.waitForSelector("html[data-ready=true]");
    const again = (await settled()) - before - first;
    await opened.close();
    console.log("\nBytes over the wire, measured at the server (gzip, headers included), with the service worker:");
    console.log(`  first visit (the page, then the worker's copy)  ${String(first).padStart(7)} bytes`);
    console.log(`  a visit after it (served by the worker)         ${String(again).padStart(7)} bytes`);
  }

  await emulator.send("plug old");
  const usable = [];
  for (let run = 0; run < runs; ++run) {
    const opened = await openPage(session);
    usable.push(
      await opened.page.evaluate(() => performance.getEntriesByName("thermaport:ready")[0].startTime),
    );
    await opened.close();
  }
  console.log(`\nNavigation to a usable page (module loaded, buttons live), headless Chromium, ${runs} runs:`);
  console.log(`  median ${median(usable).toFixed(1)} ms, min ${Math.min(...usable).toFixed(1)}, max ${Math.max(...usable).toFixed(1)}`);

  // The page's requests, recorded once, for the floor to send.
  const { operations } = await pageUpgrade();
  const described = operations.map((batches, i) => {
    const requests = batches.reduce((sum, batch) => sum + batch.calls.length, 0);
    return `${["Look for Device", "Upgrade"][i]}: ${requests} requests in ${batches.length} batches`;
  });
  console.log(`\nThe page's WebUSB requests, as recorded: ${described.join("; ")}`);

  // The floor, on a fresh chip, from a bare document of the origin (a plain
  // text file of the page's, with a button for each operation), pressed as
  // the page's buttons are: its time and the part of it spent waiting.
  async function floorUpgrade() {
    await plugSettled(session, emulator, ["plug old"]);
    // Its requests are noted as the page's are, at the same small cost.
    const bareContext = await session.browser.newContext();
    await bareContext.addInitScript(recordUsbCalls);
    const bare = await bareContext.newPage();
    await bare.goto(`${session.origin}/60-thermaport.rules`);
    await bare.evaluate(installFloor, operations);
    const clicks = [];
    for (let index = 0; index < operations.length; ++index) {
      clicks.push(await clickAt(bare, `operation-${index}`));
    }
    let wasQuiet = true;
    for (let index = 0; index < operations.length; ++index) {
      wasQuiet = (await quiet()) && wasQuiet;
      await clicks[index]();
      await bare.evaluate((n) => window.thermaportFloorDone(n), index + 1);
    }
    const presses = await bare.evaluate(() => window.thermaportFloor);
    await bareContext.close();
    if (Buffer.compare(await emulator.bytes(), await emulator.bytes("image upgraded")) !== 0) {
      throw new Error("the floor's requests did not leave the chip upgraded");
    }
    return {
      total: presses.reduce((sum, press) => sum + press.total, 0),
      requests: presses.reduce((sum, press) => sum + press.requests, 0),
      wasQuiet,
    };
  }

  const native = [];
  const web = [];
  const floor = [];
  let noisy = 0;
  for (let run = 0; run < runs; ++run) {
    console.error(`upgrade run ${run + 1} of ${runs}`);
    await emulator.send("plug old");
    if (!(await quiet())) ++noisy;
    const answer = await emulator.send("native");
    if (!answer.endsWith("info: Upgraded")) throw new Error(`native run: ${answer}`);
    native.push(Number(answer.split(" ")[0]) / 1000);

    // The page and the floor take turns at coming first after the native
    // program: the one that does waits longer on its requests (5 to 10 ms
    // more over an upgrade, measured batch by batch, though every CPU is
    // quiet by then).
    const first = run % 2 === 0 ? pageUpgrade : floorUpgrade;
    const second = first === pageUpgrade ? floorUpgrade : pageUpgrade;
    for (const time of [first, second]) {
      const timed = await time();
      if (!timed.wasQuiet) ++noisy;
      (time === pageUpgrade ? web : floor).push(timed);
    }
    console.error(
      `  page ${web.at(-1).total.toFixed(1)} ms, floor ${floor.at(-1).total.toFixed(1)} ms, ` +
        `native ${native.at(-1).toFixed(1)} ms`,
    );
  }
  const of = (runs, key) => median(runs.map((run) => run[key]));
  const own = (runs) => median(runs.map((run) => run.total - run.requests));
  const toFloor = of(web, "total") / of(floor, "total");
  const toNative = of(web, "total") / median(native);
  const ms = (value) => `${value.toFixed(1)} ms`.padStart(9);
  console.log(`\nWhole upgrade of an emulated 0xD4C0 controller (Look for Device + Upgrade, messages not counted), ${runs} runs each, medians:`);
  console.log(`  native thermaport workflow (libusb)               ${ms(median(native))}`);
  console.log(`  floor: the page's requests, bare WebUSB, no Wasm  ${ms(of(floor, "total"))}  (waiting on requests ${ms(of(floor, "requests"))}, between them ${ms(own(floor))})`);
  console.log(`  page in Chromium (WebUSB, Wasm)                   ${ms(of(web, "total"))}  (waiting on requests ${ms(of(web, "requests"))}, between them ${ms(own(web))})`);
  console.log(`  ratio page / floor:   ${toFloor.toFixed(2)}  (target <= ${kMaxFloorRatio.toFixed(2)}: the page's own cost), on ${cores}`);
  console.log(`  ratio page / native:  ${toNative.toFixed(2)}  (floor / native ${(of(floor, "total") / median(native)).toFixed(2)}: the browser's cost)`);
  if (noisy) console.log(`  (${noisy} of ${3 * runs} timings started on a machine that stayed busy for 5 s)`);
  console.log(`  load average (1 and 5 minutes): ${loadBefore} before, ${load()} after`);
  console.log(`\nFigures: the page's files ${kb(total)} gzipped (${moduleShare}); page / floor ${toFloor.toFixed(2)} on ${cores}`);
  if (toFloor > kMaxFloorRatio) {
    if (report) console.log("(page / floor misses its target on this machine: said, not failed on, with --report)");
    else failed = true;
  }
} finally {
  await session.close();
  emulator.close();
}
if (failed) console.log("\nA figure misses its target.");
process.exit(failed ? 1 : 0);
