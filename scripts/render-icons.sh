#!/usr/bin/env bash
# Render the program icon from its SVG: PNGs at the hicolor theme's sizes, a
# multi-size .ico for the Windows build, and the page's app icon. The results
# are committed; run this after changing packaging/icons/thermaport.svg.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"

need=()
command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
command -v icotool >/dev/null || need+=(icoutils)
command -v pngquant >/dev/null || need+=(pngquant)
command -v zopflipng >/dev/null || need+=(zopfli)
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
# The page's app icon (ui/web/manifest.webmanifest), beside its SVG: the
# 192 px PNG that Chrome installs the page with, and the smallest PNG of
# the sizes it accepts (144 px and up). It is part of what the page's
# service worker keeps, so it is made small: 256 colours (the icon has far
# fewer that show), then compressed as tightly as PNG allows.
quantized="$(mktemp --suffix=.png)"
trap 'rm -f "$quantized"' EXIT
rsvg-convert --width 192 --height 192 thermaport.svg |
  pngquant --quality 80-100 --speed 1 --strip --force --output "$quantized" -
zopflipng -y --iterations=50 "$quantized" ../../ui/web/thermaport-192.png >/dev/null
