#!/usr/bin/env bash
# Build the libFuzzer targets in fuzz/ with clang and run each for SECONDS
# on a copy of its seed corpus (the committed corpus does not grow). Exits
# non-zero on any finding; the input that caused it is kept in
# build-fuzz/findings/TARGET/.
#   scripts/fuzz.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: scripts/fuzz.sh SECONDS}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "SECONDS must be a whole number" >&2; exit 2; }

# clang-14 with its compiler runtime (libFuzzer, ASan, UBSan), and the
# headers of libusb, which the USB backend is written against.
packages=(
  g++ clang-14 libclang-rt-14-dev cmake make pkg-config
  libusb-1.0-0-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

dir=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHERMAPORT_BUILD_FUZZ=ON \
  -DTHERMAPORT_BUILD_UI=OFF -DBUILD_TESTING=OFF "${launcher[@]}"

targets=(ee_image text usb_backend)
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target" "$dir/findings/$target"
  cp -r "fuzz/corpus/$target" "$work/$target/corpus"
  echo "== $target: ${seconds}s"
  # Standard error is muted (the USB backend reports refused opens there);
  # findings and libFuzzer's own lines still come through.
  if "$dir/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -close_fd_mask=2 \
      -artifact_prefix="$dir/findings/$target/" "$work/$target/corpus" >"$work/$target/log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$work/$target/log" || true
  else
    tail -n 60 "$work/$target/log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (inputs in $dir/findings/)"
  exit 1
fi
echo "No findings."
