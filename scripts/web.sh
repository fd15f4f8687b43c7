#!/usr/bin/env bash
# The page: the program's workflow compiled to WebAssembly, for browsers with
# WebUSB. Installs what is missing, builds in build-web/ with Debian's
# emscripten and leaves the static files in dist/web/.
#   scripts/web.sh            build dist/web/
#   scripts/web.sh --serve    build, then serve dist/web/ on http://127.0.0.1:8080/
#                             (a secure context: WebUSB works there); ?demo runs
#                             it on the simulated controller
#   scripts/web.sh --test     build, then the glue's tests under node and the
#                             page's end-to-end tests in Debian's chromium against
#                             the emulated FT232R (needs the native build, build/)
#   scripts/web.sh --size     build, then print what the page costs in bytes:
#                             each file gzipped, and the module's code by
#                             part of the program and by function
#   scripts/web.sh --bench [runs] [--report]
#                             build, then print the page's figures: gzipped
#                             bytes, time to a usable page, and an upgrade's
#                             time against the browser's floor and the native
#                             program's (--report: a timed figure that misses
#                             its target is said, not failed on)
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-}"
case "$mode" in
  "" | --serve | --test | --size | --bench) ;;
  *)
    echo "usage: $0 [--serve | --test | --size | --bench [runs] [--report]]" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh web
# Debian's emscripten runs its JavaScript tools with the machine's node,
# which must find Debian's node modules (acorn) there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF >/dev/null
cmake --build build-web -j "$(nproc)" --target thermaport_page_files
rm -rf dist/web
mkdir -p dist/web
cp build-web/page/* dist/web/
echo "dist/web:"
for file in dist/web/*; do
  printf '  %-22s %8d bytes, %7d gzipped\n' "${file#dist/web/}" "$(stat -c %s "$file")" \
    "$(gzip -9 -c "$file" | wc -c)"
done

case "$mode" in
  --serve)
    exec node scripts/serve-web.mjs dist/web 8080
    ;;
  --test)
    (cd tests/web && npm ci --no-audit --no-fund)
    node --test tests/web/glue.test.mjs
    exec tests/web/run-e2e.sh
    ;;
  --size)
    exec node bench/web_size.mjs dist/web build-web/ui/web/module/thermaport.js.symbols
    ;;
  --bench)
    shift
    exec tests/web/run-e2e.sh bench/web_upgrade_bench.mjs "${@:-10}"
    ;;
esac
