#!/usr/bin/env bash
# Install what is missing, configure, build and run every test.
#   scripts/test.sh             the ordinary build, in build/
#   scripts/test.sh --sanitize  with AddressSanitizer and UBSan, in build-sanitize/
#   scripts/test.sh --windows   the 32-bit Windows build, in build-windows/, its
#                               tests run under Wine on a private X display
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"
case "${1:-}" in
  --windows)
    scripts/install-deps.sh windows
    cmake -S . -B build-windows --toolchain cmake/mingw-w64-i686.cmake
    cmake --build build-windows -j "$jobs"
    # A display of our own, so windows under test meet nothing else. Tests
    # that need a window manager start one on it.
    exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp" \
      ctest --test-dir build-windows --output-on-failure -j "$jobs"
    ;;
  --sanitize)
    dir=build-sanitize
    flags=(-DTHERMAPORT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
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
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
