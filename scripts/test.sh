#!/usr/bin/env bash
# Install what is missing, configure, build and run every test.
#   scripts/test.sh             the ordinary build, in build/
#   scripts/test.sh --sanitize  with AddressSanitizer and UBSan, in build-sanitize/,
#                               built with Ninja
#   scripts/test.sh --windows   both Windows builds, 32-bit in build-windows/
#                               and 64-bit in build-windows-x64/ (which makes
#                               the one setup, from both); their tests run
#                               under Wine on a private X display: the 64-bit
#                               suite on every host, the 32-bit suite where
#                               the host can run 32-bit programs (elsewhere
#                               the 32-bit build's checks that need no Windows)
set -euo pipefail
cd "$(dirname "$0")/.."

# Whether this host runs 32-bit x86 programs, found out by running the ones
# the 32-bit suite needs: Wine's 32-bit loader and server. Some kernels are
# built without 32-bit support. Prints why not, if not.
runs_32bit_programs() {
  local program out
  for program in /usr/lib/wine/wine /usr/lib/wine/wineserver32; do
    if ! out=$("$program" --version 2>&1 </dev/null); then
      echo "$program does not run here (${out##*: })"
      return 1
    fi
  done
}

# Tests on a display of our own, so windows under test meet nothing else.
# Tests that need a window manager start one on it.
on_own_display() {
  xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp" "$@"
}

jobs="$(nproc)"
# Each test within bounds: one that hangs fails by name. The longest takes seconds.
ctest_args=(--output-on-failure --timeout 300 -j "$jobs")
case "${1:-}" in
  --windows)
    scripts/install-deps.sh windows
    # The 32-bit build first: the 64-bit one takes its programs into the setup.
    cmake -S . -B build-windows --toolchain cmake/mingw-w64-i686.cmake
    cmake --build build-windows -j "$jobs"
    cmake -S . -B build-windows-x64 --toolchain cmake/mingw-w64-x86_64.cmake
    cmake --build build-windows-x64 -j "$jobs"

    failed=0
    echo "== 64-bit Windows build, under 64-bit Wine"
    on_own_display ctest --test-dir build-windows-x64 "${ctest_args[@]}" || failed=1
    if why=$(runs_32bit_programs); then
      echo "== 32-bit Windows build, under 32-bit Wine"
      on_own_display ctest --test-dir build-windows "${ctest_args[@]}" || failed=1
    else
      echo "== 32-bit Wine run skipped: $why; the 32-bit build's file checks run on the host," \
        "and the setup is installed under 64-bit Wine only"
      ctest --test-dir build-windows --label-exclude wine --no-tests=error "${ctest_args[@]}" || failed=1
    fi
    exit "$failed"
    ;;
  --sanitize)
    # Under Ninja, where the ordinary build uses Makefiles: every test runs
    # under both generators.
    dir=build-sanitize
    flags=(-G Ninja -DTHERMAPORT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    # A directory configured for another generator is configured afresh.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
      rm -rf "$dir"
    fi
    ;;
  "")
    dir=build
    flags=()
    ;;
  *)
    echo "usage: $0 [--sanitize | --windows]" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh
cmake -S . -B "$dir" "${flags[@]}"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" "${ctest_args[@]}"
