#!/usr/bin/env bash
# Build the release packages into dist/.
#   scripts/package.sh --windows   dist/thermaport-<version>-setup.exe, the
#                                  Windows installer (NSIS), from build-windows/
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  --windows)
    scripts/install-deps.sh windows
    cmake -S . -B build-windows --toolchain cmake/mingw-w64-i686.cmake
    cmake --build build-windows -j "$(nproc)" --target installer
    installer="$(sed -n 's/^THERMAPORT_INSTALLER:INTERNAL=//p' build-windows/CMakeCache.txt)"
    mkdir -p dist
    cp "$installer" dist/
    echo "Built dist/$(basename "$installer")"
    ;;
  *)
    echo "usage: scripts/package.sh --windows" >&2
    exit 2
    ;;
esac
