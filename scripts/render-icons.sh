#!/usr/bin/env bash
# Render the program icon from its SVG: PNGs at the hicolor theme's sizes and
# a multi-size .ico for the Windows build. The results are committed; run this
# after changing packaging/icons/thermaport.svg.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"

need=()
command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
command -v icotool >/dev/null || need+=(icoutils)
if [ ${#need[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi

sizes=(16 22 24 32 48 64 128 256)
mkdir -p png
for s in "${sizes[@]}"; do
  rsvg-convert --width "$s" --height "$s" --output "png/thermaport-$s.png" thermaport.svg
done
# Windows shows 16 to 48 as bitmaps; 256 is stored as PNG inside the .ico.
icotool --create --output thermaport.ico \
  png/thermaport-{16,24,32,48,64,128}.png --raw=png/thermaport-256.png
