#!/usr/bin/env bash
# Install the Debian packages Thermaport builds and tests with, if missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  googletest libgtest-dev
  qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  libusb-1.0-0-dev
  umockdev libumockdev-dev
  # tests only: a second opinion from libftdi's EEPROM decoder
  libftdi1-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
