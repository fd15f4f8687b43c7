#!/usr/bin/env bash
# CI's first step, before anything is built: every C and C++ file formatted
# as .clang-format says (clang-format 14), then clang-tidy's checks
# (.clang-tidy) over every source file of ours in the build's
# compile_commands.json (configured in build/, as scripts/test.sh does).
# Fails on a file off the format or any finding. JOBS: how many at once
# (all cores unless set).
#   scripts/lint.sh            both
#   scripts/lint.sh --format   the formatting only (no configure)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh lint
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
echo "== clang-format: ${#sources[@]} files"
clang-format-14 --dry-run -Werror "${sources[@]}"
[ "${1:-}" = "--format" ] && exit 0

scripts/install-deps.sh
cmake -S . -B build >/dev/null
# Our own files only: not what CMake generates in the build directory.
dirs="bench|cli|device|fuzz|platform|tests|tools|ui|workflow"
echo "== clang-tidy: $(grep -cE "\"file\": \"$PWD/($dirs)/" build/compile_commands.json) files"
run-clang-tidy-14 -p build -j "${JOBS:-$(nproc)}" -quiet "^$PWD/($dirs)/" >build/clang-tidy.log 2>&1 || {
  grep -E "(warning|error): " build/clang-tidy.log | sort -u >&2
  echo "clang-tidy found the above (the whole output: build/clang-tidy.log)" >&2
  exit 1
}
echo "== clang-tidy: no findings"
