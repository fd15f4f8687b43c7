// What the page costs in bytes, and what each part of its module costs:
// every file of the page gzipped on its own (gzip -9, as a server sends
// them), the bytes a visit loads (as bench/web_upgrade_bench.mjs counts
// them), and the module's code by part of the program and by function. The
// code's sizes come from wabt's wasm-objdump; the functions' names from
// the symbol map the build writes beside the module (the module itself
// carries none).
//   node bench/web_size.mjs <page dir> <module's symbol map> [functions]
// scripts/web.sh --size runs it on dist/web.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { extname, join } from "node:path";

const [pageDir = "dist/web", symbolMap, shown = "25"] = process.argv.slice(2);
const gzipped = (path) => execFileSync("gzip", ["-9", "-c", path]).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const column = (value, width) => String(value).padStart(width);

// --- the page's files -----------------------------------------------------
// What a visit loads: the page's own files, not the udev rule (downloaded
// on request), nor the manifest and the app icon (fetched when the page
// is installed, and by the service worker for its copy).
const visitExtensions = [".html", ".js", ".wasm", ".css", ".svg"];
const files = readdirSync(pageDir).sort();
let total = 0;
let visit = 0;
console.log(`${pageDir}, each file gzipped on its own (gzip -9):`);
for (const file of files) {
  const path = join(pageDir, file);
  const bytes = readFileSync(path).length;
  const packed = gzipped(path);
  total += packed;
  if (visitExtensions.includes(extname(file))) visit += packed;
  console.log(`  ${file.padEnd(24)} ${column(bytes, 8)} bytes ${column(packed, 7)} gzipped`);
}
console.log(`  ${"all of them".padEnd(24)} ${" ".repeat(14)} ${column(total, 7)} gzipped (${kb(total)}; target <= 100 KB)`);
console.log(`  ${"what a visit loads".padEnd(24)} ${" ".repeat(14)} ${column(visit, 7)} gzipped (${kb(visit)})`);

// --- the module -------------------------------------------------------------
const wasm = join(pageDir, "thermaport.wasm");
const objdump = (...args) => execFileSync("wasm-objdump", [...args, wasm], { encoding: "utf8" });
const sections = [...objdump("-h").matchAll(/^\s*(\w+) start=0x\w+ end=0x\w+ \(size=0x(\w+)\)/gm)].map(
  ([, name, size]) => ({ name, size: parseInt(size, 16) }),
);
const moduleBytes = readFileSync(wasm).length;
console.log(`\nThe module, thermaport.wasm: ${moduleBytes} bytes, ${gzipped(wasm)} gzipped; by section:`);
for (const { name, size } of sections) console.log(`  ${name.padEnd(10)} ${column(size, 8)} bytes`);

// The symbol map: "index:name", names escaped as in the name section
// (\20 a space, \28 a parenthesis...).
const names = new Map();
for (const line of readFileSync(symbolMap, "utf8").split("\n")) {
  const colon = line.indexOf(":");
  if (colon < 0) continue;
  const name = line.slice(colon + 1).replace(/\\([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
  names.set(Number(line.slice(0, colon)), name);
}
const functions = [...objdump("-x", "-j", "Code").matchAll(/func\[(\d+)\] size=(\d+)/g)].map(([, index, size]) => ({
  name: names.get(Number(index)) ?? `function ${index}`,
  size: Number(size),
}));
const code = functions.reduce((sum, f) => sum + f.size, 0);

// Each function to the part of the program it comes from, by the first
// namespace its qualified name names (a template's return type and its
// arguments do not count: std::stable_sort on the simulated bus's ids is
// the standard library's code).
const parts = [
  ["the page (ui/web)", ["thermaport_", "page::", "web::", "ui::", "{anon}::"]],
  ["workflow", ["workflow::"]],
  ["device (the access unit)", ["D2XXUnitnew::", "device::", "ansi::"]],
  ["WebUSB backend (platform/d2xx/webusb)", ["d2xx::webusb::"]],
  ["simulated bus, for the demo (platform/d2xx/sim)", ["d2xx::sim::"]],
  ["driver core, EEPROM rules (platform/d2xx)", ["d2xx::", "FT_"]],
  ["C++ standard library (libc++)", ["std::"]],
  ["C++ runtime (libc++abi, new and delete)", ["__cxxabiv1::", "__cxa_", "operator new", "operator delete", "__dynamic_cast"]],
  ["Asyncify's runtime", ["asyncify_"]],
];
const other = "C library, malloc, the rest";
const partOf = (name) => {
  const head = name.replaceAll("(anonymous namespace)", "{anon}").split("(")[0];
  let best = { part: other, at: Infinity };
  for (const [part, prefixes] of parts) {
    for (const prefix of prefixes) {
      const at = head.indexOf(prefix);
      // A prefix counts at the start of a name, or after a return type.
      if (at >= 0 && at < best.at && (at === 0 || head[at - 1] === " ")) best = { part, at };
    }
  }
  return best.part;
};
const byPart = new Map([...parts.map(([part]) => [part, { size: 0, count: 0 }]), [other, { size: 0, count: 0 }]]);
for (const f of functions) {
  const entry = byPart.get(partOf(f.name));
  entry.size += f.size;
  entry.count += 1;
}
console.log(`\nIts code, ${code} bytes in ${functions.length} functions, by part of the program:`);
for (const [part, { size, count }] of [...byPart].sort((a, b) => b[1].size - a[1].size)) {
  console.log(`  ${part.padEnd(50)} ${column(size, 7)} bytes ${column(((100 * size) / code).toFixed(1), 5)}%  ${column(count, 4)} functions`);
}
console.log(`\nIts ${shown} largest functions (after inlining: a function's size includes what was inlined into it):`);
for (const f of [...functions].sort((a, b) => b.size - a.size).slice(0, Number(shown))) {
  console.log(`  ${column(f.size, 6)}  ${f.name.length > 110 ? `${f.name.slice(0, 107)}...` : f.name}`);
}
