#!/usr/bin/env bash
# Check a built Debian package: lintian, the metadata validators, the files
# it installs (unpacked into a scratch root), the udev rule's device ids,
# Depends against the libraries the program links, and what the maintainer
# scripts do with udev.
#   scripts/check-package.sh [dist/thermaport_<version>_<arch>.deb]
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package || exit 1

deb="${1:-$(ls -t dist/thermaport_*.deb 2>/dev/null | head -n 1)}"
[ -f "$deb" ] || { echo "check-package.sh: no package (run scripts/package.sh)" >&2; exit 1; }
echo "Checking $deb"

passed=0
failed=0
check() { # check NAME COMMAND...: run one check, report it
  local name="$1" out
  shift
  if out="$("$@" 2>&1)"; then
    echo "ok - $name"
    passed=$((passed + 1))
  else
    echo "FAIL - $name"
    [ -z "$out" ] || sed 's/^/    /' <<<"$out"
    failed=$((failed + 1))
  fi
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
control="$scratch/control"
dpkg-deb -x "$deb" "$root" && dpkg-deb -e "$deb" "$control" || exit 1
field() { dpkg-deb --field "$deb" "$1"; }
version="$(field Version)"

# lintian: no errors and no warnings (justified ones go in an override).
check "lintian" lintian --fail-on error,warning "$deb"

# Exactly these files, so nothing is missing and no test or demo program
# slips in.
expected_files() {
  cat <<LIST
usr/bin/thermaport
usr/bin/thermaport-cli
usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/thermaport/thermaport_page_fetch.so
usr/lib/udev/rules.d/60-thermaport.rules
usr/share/applications/thermaport.desktop
usr/share/bash-completion/completions/thermaport-cli
usr/share/doc/thermaport/changelog.gz
usr/share/doc/thermaport/copyright
usr/share/icons/hicolor/scalable/apps/thermaport.svg
usr/share/man/man1/thermaport-cli.1.gz
usr/share/man/man1/thermaport.1.gz
usr/share/metainfo/com.quorvex.thermaport.metainfo.xml
LIST
  for s in 16 22 24 32 48 64 128 256; do echo "usr/share/icons/hicolor/${s}x${s}/apps/thermaport.png"; done
}
files_match() {
  diff -u <(expected_files | sort) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
}
check "installs exactly the expected files" files_match

png_sizes_match() {
  local s
  for s in 16 22 24 32 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${s}x${s}/apps/thermaport.png" | grep -q "PNG image data, $s x $s," ||
      { echo "${s}x${s}/apps/thermaport.png is not a $s x $s PNG"; return 1; }
  done
}
check "hicolor icons have their sizes" png_sizes_match

# The rule grants the seat user access to the two controller ids only:
# every line that tags or matches a device names 0403:d4c0 or 0403:6001,
# and no line widens the node's mode or group.
udev_rule_ids() {
  local rule="$root/usr/lib/udev/rules.d/60-thermaport.rules" line ids=()
  while IFS= read -r line; do
    case "$line" in '#'* | '') continue ;; esac
    if grep -Eq 'MODE|GROUP|OWNER' <<<"$line"; then echo "widens access: $line"; return 1; fi
    if grep -Eq 'uaccess|idVendor|idProduct' <<<"$line"; then
      local v p
      v="$(sed -nE 's/.*ATTRS?\{idVendor\}=="([^"]*)".*/\1/p' <<<"$line")"
      p="$(sed -nE 's/.*ATTRS?\{idProduct\}=="([^"]*)".*/\1/p' <<<"$line")"
      case "$v:$p" in
        0403:d4c0 | 0403:6001) ids+=("$v:$p") ;;
        *) echo "matches a device other than 0403:d4c0 or 0403:6001: $line"; return 1 ;;
      esac
      grep -q 'TAG+="uaccess"' <<<"$line" || { echo "no uaccess tag: $line"; return 1; }
    fi
  done <"$rule"
  [ "$(printf '%s\n' "${ids[@]}" | sort -u | tr '\n' ' ')" = "0403:6001 0403:d4c0 " ] ||
    { echo "ids found: ${ids[*]}"; return 1; }
}
check "udev rule covers 0403:d4c0 and 0403:6001 only" udev_rule_ids

for program in thermaport thermaport-cli; do
  check "$program is stripped" bash -c \
    "file '$root/usr/bin/$program' | grep -q ', stripped' && ! readelf -S '$root/usr/bin/$program' | grep -q debug_info"
done

# The program loads its network module by a path relative to its own folder
# (kept as UTF-16 text in the program).
module_found_from_program() {
  local relative
  relative="$(strings -e l "$root/usr/bin/thermaport" | grep -m1 -E '^\.\./.*/thermaport_page_fetch\.so$')" ||
    { echo "no module path in the program"; return 1; }
  [ -f "$root/usr/bin/$relative" ] || { echo "usr/bin/$relative is not in the package"; return 1; }
}
check "program finds its network module where the package puts it" module_found_from_program

# Every library the program and its network module link must come from a
# package in Depends (what dpkg-shlibdeps computes); the fonts and Qt's
# platform plugins are loaded at run time and named by hand.
depends_cover_linked_libraries() {
  local depends lib path pkg missing=0
  depends="$(field Depends | tr ',|' '\n\n' | sed -E 's/^ *//; s/ .*//' | sort -u)"
  for pkg in libusb-1.0-0 qt6-qpa-plugins fonts-dejavu-extra fonts-liberation2; do
    grep -qx "$pkg" <<<"$depends" || { echo "Depends lacks $pkg"; missing=1; }
  done
  for lib in $(readelf -d "$root/usr/bin/thermaport" "$root/usr/bin/thermaport-cli" \
    "$root"/usr/lib/*/thermaport/*.so |
    sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p' | sort -u); do
    path="$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64|AArch64|i386|ARM/ {print $NF; exit}')"
    [ -n "$path" ] || path="$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')"
    pkg="$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)"
    [ -n "$pkg" ] || pkg="$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)"
    grep -qx "$pkg" <<<"$depends" || { echo "$lib (from ${pkg:-no package}) is not in Depends"; missing=1; }
  done
  return $missing
}
check "Depends covers every linked library, the fonts and the Qt platform plugins" \
  depends_cover_linked_libraries

# apt can resolve every dependency on this system (names that exist, versions
# Debian 12 has); nothing is installed.
check "apt can install it (simulated)" apt-get install --simulate -q "./$deb"

check "AppStream metainfo validates" \
  appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/com.quorvex.thermaport.metainfo.xml
check "desktop entry validates" desktop-file-validate "$root/usr/share/applications/thermaport.desktop"

metadata_agrees() {
  local metainfo="$root/usr/share/metainfo/com.quorvex.thermaport.metainfo.xml"
  local desktop="$root/usr/share/applications/thermaport.desktop"
  grep -q "<launchable type=\"desktop-id\">thermaport.desktop</launchable>" "$metainfo" ||
    { echo "metainfo does not launch thermaport.desktop"; return 1; }
  grep -q "<release version=\"$version\"" "$metainfo" || { echo "no release $version in metainfo"; return 1; }
  grep -qx 'Icon=thermaport' "$desktop" || { echo "desktop entry does not use Icon=thermaport"; return 1; }
  grep -qx 'Exec=thermaport' "$desktop" || { echo "desktop entry does not start thermaport"; return 1; }
  zcat "$root/usr/share/doc/thermaport/changelog.gz" | head -n 1 | grep -q "^thermaport ($version)" ||
    { echo "changelog does not start with version $version"; return 1; }
}
check "metainfo, desktop entry, changelog and package agree" metadata_agrees

# Maintainer scripts, run against a udevadm that records its calls. Where
# they look for a running udev (/run/udev) they are pointed at a scratch
# folder instead, so the check needs no mount namespace (chroots and
# containers refuse one).
run_postinst() { # run_postinst UDEV_PRESENT UDEVADM_EXIT SCRIPT ARG: prints the calls, the exit status last
  local bin="$scratch/bin" log="$scratch/udevadm.log" run="$scratch/run" script="$scratch/$3"
  mkdir -p "$bin" && : >"$log" && rm -rf "$run" && mkdir -p "$run"
  [ "$1" = no ] || mkdir "$run/udev"
  printf '#!/bin/sh\necho "$*" >>"%s"\nexit %s\n' "$log" "$2" >"$bin/udevadm" && chmod +x "$bin/udevadm"
  grep -q '/run/udev' "$control/$3" || { echo "$3 does not look for /run/udev"; echo "exit 99"; return; }
  sed "s|/run/udev|$run/udev|g" "$control/$3" >"$script"
  PATH="$bin:$PATH" sh "$script" "$4"
  local status=$?
  cat "$log"
  echo "exit $status"
}
maintainer_scripts_reload_udev() {
  local got want
  got="$(run_postinst yes 0 postinst configure)"
  want=$'control --reload-rules\ntrigger --action=change --subsystem-match=usb --attr-match=idVendor=0403\nexit 0'
  [ "$got" = "$want" ] || { printf 'postinst configure:\n%s\n' "$got"; return 1; }
  got="$(run_postinst yes 1 postinst configure)"
  [ "$(tail -n 1 <<<"$got")" = "exit 0" ] || { printf 'postinst with a failing udevadm:\n%s\n' "$got"; return 1; }
  got="$(run_postinst no 0 postinst configure)"
  [ "$got" = "exit 0" ] || { printf 'postinst without udev running:\n%s\n' "$got"; return 1; }
  got="$(run_postinst yes 0 postrm remove)"
  [ "$got" = $'control --reload-rules\nexit 0' ] || { printf 'postrm remove:\n%s\n' "$got"; return 1; }
}
check "maintainer scripts reload udev and re-trigger FTDI devices, never fail" maintainer_scripts_reload_udev

echo "check-package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
