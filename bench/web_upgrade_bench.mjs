// The page's figures: the bytes a visit costs over the wire (gzipped), the
// time from navigation to a usable page in headless Chromium, and a whole
// upgrade (Look for Device, then Upgrade) on the emulated FT232R against
// the native program's workflow on the same emulated chip, in the same run.
// The time the user spends reading messages is not counted: the page marks
// when each message opens and closes.
// Each timing starts on a quiet machine. Opening a page opens a browser
// window, and the browser's own interface renderer for it then works for
// most of a second (about 0.6 s of one CPU, measured; the page's renderer
// is idle by then). A person reads the page before pressing anything; a
// bench that pressed at once would time that work against the upgrade.
//   scripts/web.sh --bench [runs]      (default 10)
// Exits 1 when a figure misses its target: at most 150 KB gzipped in all,
// an upgrade within 1.5 times the native program's.
import { readFileSync, readdirSync } from "node:fs";
import { extname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { gzipSync } from "node:zlib";

import { connectEmulator, openPage, plugSettled, press, startBrowser } from "../tests/web/harness.mjs";

const runs = Math.max(1, Number(process.argv[2] ?? 10));
const pageDir = process.env.THERMAPORT_PAGE_DIR ?? "dist/web";
const kMaxGzippedBytes = 150 * 1024;
const kMaxRatio = 1.5;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Wait until every CPU has been at least 90% idle for 200 ms (at most 5 s);
// false when the machine never went quiet.
async function quiet() {
  const idle = () => {
    const [, ...ticks] = readFileSync("/proc/stat", "latin1").split("\n")[0].trim().split(/\s+/).map(Number);
    return { idle: ticks[3] + ticks[4], total: ticks.reduce((sum, tick) => sum + tick, 0) };
  };
  for (const end = performance.now() + 5000; performance.now() < end; ) {
    const before = idle();
    await sleep(200);
    const after = idle();
    if ((after.idle - before.idle) / Math.max(1, after.total - before.total) >= 0.9) return true;
  }
  return false;
}

// --- bytes over the wire --------------------------------------------------
// What a visit loads: every file but the udev rule, which is only
// downloaded on request.
const groups = { HTML: [".html"], JS: [".js"], Wasm: [".wasm"], "CSS and icon": [".css", ".svg"] };
const sizes = {};
let total = 0;
for (const file of readdirSync(pageDir)) {
  const group = Object.keys(groups).find((name) => groups[name].includes(extname(file)));
  if (!group) continue;
  const bytes = gzipSync(readFileSync(join(pageDir, file)), { level: 9 }).length;
  sizes[group] = (sizes[group] ?? 0) + bytes;
  total += bytes;
}
console.log("Bytes over the wire for one visit (gzip -9):");
for (const name of Object.keys(groups)) {
  console.log(`  ${name.padEnd(14)} ${String(sizes[name] ?? 0).padStart(7)} bytes`);
}
console.log(`  ${"total".padEnd(14)} ${String(total).padStart(7)} bytes  (${(total / 1024).toFixed(1)} KB; target <= 150 KB)`);

// --- the page and the upgrade ---------------------------------------------
const emulator = await connectEmulator();
const session = await startBrowser();
let failed = total > kMaxGzippedBytes;
try {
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

  const native = [];
  const web = [];
  let noisy = 0;
  for (let run = 0; run < runs; ++run) {
    console.error(`upgrade run ${run + 1} of ${runs}`);
    await emulator.send("plug old");
    if (!(await quiet())) ++noisy;
    const answer = await emulator.send("native");
    if (!answer.endsWith("info: Upgraded")) throw new Error(`native run: ${answer}`);
    native.push(Number(answer.split(" ")[0]) / 1000);

    await plugSettled(session, emulator, ["plug old"]);
    const opened = await openPage(session);
    if (!(await quiet())) ++noisy;
    await press(opened.page, "look");
    await press(opened.page, "upgrade");
    const seen = await opened.seen();
    if (seen.at(-1) !== "info: Upgraded") throw new Error(`page run: ${seen.join(" | ")}`);
    web.push(
      await opened.page.evaluate(() => {
        const span = (start, end) => {
          const starts = performance.getEntriesByName(start);
          const ends = performance.getEntriesByName(end);
          return starts.reduce((sum, mark, i) => sum + (ends[i].startTime - mark.startTime), 0);
        };
        return (
          span("thermaport:operation-start", "thermaport:operation-end") -
          span("thermaport:box-open", "thermaport:box-closed")
        );
      }),
    );
    await opened.close();
  }
  const ratio = median(web) / median(native);
  console.log(`\nWhole upgrade of an emulated 0xD4C0 controller (Look for Device + Upgrade, messages not counted), ${runs} runs each:`);
  console.log(`  native thermaport workflow (libusb):  median ${median(native).toFixed(1)} ms`);
  console.log(`  page in Chromium (WebUSB, Wasm):      median ${median(web).toFixed(1)} ms`);
  console.log(`  ratio page / native:                  ${ratio.toFixed(2)}  (target <= ${kMaxRatio})`);
  if (noisy) console.log(`  (${noisy} of ${2 * runs} timings started on a machine that stayed busy for 5 s)`);
  failed ||= ratio > kMaxRatio;
} finally {
  await session.close();
  emulator.close();
}
if (failed) console.log("\nA figure misses its target.");
process.exit(failed ? 1 : 0);
