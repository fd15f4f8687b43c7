#!/usr/bin/env bash
# Install the Debian packages Thermaport needs, if missing.
#   scripts/install-deps.sh                 to build and test (build test)
#   scripts/install-deps.sh build package   to build and check the .deb
#   scripts/install-deps.sh windows         to cross-build the Windows programs,
#                                           test it under Wine and build its
#                                           installer
#   scripts/install-deps.sh web             to build the page and test it in
#                                           Chromium
#   scripts/install-deps.sh lint            to check the formatting and run
#                                           clang-tidy (scripts/lint.sh)
set -euo pipefail

declare -A groups=(
  [build]="g++ cmake make pkg-config
           qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
           libusb-1.0-0-dev libxcb1-dev libcli11-dev nlohmann-json3-dev"
  # libftdi1-dev: tests only, a second opinion from libftdi's EEPROM decoder;
  # xvfb, openbox: window-manager tests and the start-up benchmark
  # ninja-build: the sanitized build's generator, so that every test runs
  # under Ninja as under Makefiles
  [test]="googletest libgtest-dev umockdev libumockdev-dev libftdi1-dev
          xvfb openbox ninja-build"
  # clang-format and clang-tidy 14, Debian 12's (run-clang-tidy comes with it)
  [lint]="clang-format clang-tidy git"
  # fonts-liberation2: under Wine, the stand-in for the windows' design fonts
  # Both Windows builds (i686 and x86_64) and both Wines: the 64-bit one runs
  # everywhere, the 32-bit one where the host can run 32-bit programs.
  # icoutils: the 32-bit build's resources read on the host. libcli11-dev,
  # nlohmann-json3-dev: header-only, thermaport-cli.exe is built with them.
  # osslsigncode: signing a release (scripts/package.sh --sign); openssl and
  # python3: its test's throwaway certificate and timestamp server.
  [windows]="cmake make googletest libcli11-dev nlohmann-json3-dev
             g++-mingw-w64-i686-posix binutils-mingw-w64-i686
             g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
             wine wine64 wine32:i386 xvfb xauth openbox nsis fonts-liberation2 icoutils
             osslsigncode openssl python3"
  # udev, umockdev: the package's udev rule run by udevadm test on made-up
  # devices (scripts/check-package.sh)
  [package]="dpkg-dev file lintian appstream desktop-file-utils udev umockdev"
  # The page: Debian's emscripten (node-acorn for its tools under the
  # machine's node), terser for its scripts, wabt to tell what its module's
  # code costs; its end-to-end tests drive Debian's chromium, headful on
  # Xvfb where the device chooser is clicked with xdotool
  [web]="emscripten node-acorn terser wabt chromium xvfb xauth xdotool"
)

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(build test)
packages=()
for g in "${wanted[@]}"; do
  [ -n "${groups[$g]:-}" ] || { echo "install-deps.sh: unknown group '$g'" >&2; exit 2; }
  read -r -a list <<<"$(echo ${groups[$g]})"
  packages+=("${list[@]}")
done

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
updated=0
# Wine runs the 32-bit Windows programs: it comes from the i386 architecture.
if [[ " ${packages[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
  "${as_root[@]}" apt-get update -q
  updated=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
[ "$updated" -eq 1 ] || "${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
