#!/usr/bin/env bash
# Install what is missing, build, and start the program on its built-in
# simulated controller (no hardware needed).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)" --target thermaport-demo
exec build/ui/thermaport-demo
