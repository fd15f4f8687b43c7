#!/usr/bin/env bash
# Check a built Debian package: lintian, the metadata validators, the files
# it installs (unpacked into a scratch root), which devices the udev rule and
# the AppStream entry claim (the rule run by udevadm where the host can),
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

# The rule opens to the seat's user our controllers only: 0403:d4c0, and
# 0403:6001 with the controllers' serial number (the build's) or with none (a
# controller whose upgrade was cut short). Every other FTDI adapter, 0403:6001
# ones with a serial number of their own first, stays as the system left it.
rule="$root/usr/lib/udev/rules.d/60-thermaport.rules"
serial="$(sed -n 's/^THERMAPORT_CONTROLLER_SERIAL:STRING=//p' build-package/CMakeCache.txt 2>/dev/null)"
[ -n "$serial" ] || serial="$(sed -nE 's/^set\(THERMAPORT_CONTROLLER_SERIAL "([^"]*)".*/\1/p' CMakeLists.txt)"

# Read: every line that tags a device names one of those, and no line
# widens the node's mode, group or owner.
udev_rule_reads_right() {
  local line v p found=()
  while IFS= read -r line; do
    case "$line" in '#'* | '') continue ;; esac
    if grep -Eq 'MODE|GROUP|OWNER' <<<"$line"; then echo "widens access: $line"; return 1; fi
    grep -q 'uaccess' <<<"$line" || continue
    v="$(sed -nE 's/.*ATTRS?\{idVendor\}=="([^"]*)".*/\1/p' <<<"$line")"
    p="$(sed -nE 's/.*ATTRS?\{idProduct\}=="([^"]*)".*/\1/p' <<<"$line")"
    case "$v:$p" in
      0403:d4c0) found+=("0403:d4c0") ;;
      0403:6001)
        if grep -qF "ATTR{serial}==\"$serial\"" <<<"$line"; then
          found+=("0403:6001/$serial")
        elif grep -qF 'TEST!="serial"' <<<"$line"; then
          found+=("0403:6001/none")
        else
          echo "opens 0403:6001 devices that are not our controllers: $line"; return 1
        fi
        ;;
      *) echo "opens a device other than our controllers: $line"; return 1 ;;
    esac
  done <"$rule"
  [ "$(printf '%s\n' "${found[@]}" | sort | tr '\n' ' ')" = "0403:6001/$serial 0403:6001/none 0403:d4c0 " ] ||
    { echo "devices opened: ${found[*]}"; return 1; }
}
check "udev rule, as read: 0403:d4c0, and 0403:6001 with serial $serial or none, only" udev_rule_reads_right

# Run: udev itself (udevadm test) on made-up devices (umockdev), in a mount
# namespace of its own where this rule is the only one udev reads and
# nothing it records outlives the check. Where this host cannot, it says why.
udev_run_unavailable() {
  local tool
  for tool in udevadm umockdev-run unshare; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh package)"; return; }
  done
  unshare -m mount -t tmpfs tmpfs /run 2>/dev/null || echo "no mount namespace here (unshare -m)"
}
udev_rule_tags_only_our_controllers() {
  local rules="$scratch/udev-rules" devices="$scratch/udev-devices" i=0 failures=0
  mkdir -p "$rules" "$devices" && cp "$rule" "$rules/"
  # want vendor product serial (- for none) devtype
  while read -r want vendor product device_serial devtype; do
    i=$((i + 1))
    {
      echo "P: /devices/pci0000:00/0000:00:14.0/usb1/1-$i"
      echo "N: bus/usb/001/$(printf %03d "$i")"
      echo "E: DEVNAME=/dev/bus/usb/001/$(printf %03d "$i")"
      echo "E: DEVTYPE=$devtype"
      echo "E: SUBSYSTEM=usb"
      echo "A: idVendor=$vendor"
      echo "A: idProduct=$product"
      [ "$device_serial" = - ] || echo "A: serial=$device_serial"
    } >"$devices/$i.umockdev"
    echo "$i $want $vendor:$product serial $device_serial $devtype" >>"$devices/cases"
  done <<CASES
yes 0403 d4c0 - usb_device
yes 0403 d4c0 $serial usb_device
yes 0403 6001 $serial usb_device
yes 0403 6001 - usb_device
no 0403 6001 A50285BI usb_device
no 0403 6001 ${serial}0 usb_device
no 0403 6010 - usb_device
no 0403 6015 $serial usb_device
no 1234 5678 - usb_device
no 0403 6001 $serial usb_interface
CASES
  # shellcheck disable=SC2016
  unshare -m sh -c '
    set -e
    mount -t tmpfs tmpfs /run
    mkdir -p /run/udev/rules.d
    for d in /etc/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d /usr/local/lib/udev/rules.d /run/udev/rules.d; do
      [ ! -d "$d" ] || mount --bind "$1" "$d"
    done
    while read -r i rest; do
      umockdev-run --device "$2/$i.umockdev" -- udevadm test --action=add \
        "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-$i" >"$2/$i.out" 2>&1 || true
    done <"$2/cases"
  ' check "$rules" "$devices" || { echo "udevadm test did not run"; return 1; }
  while read -r i want rest; do
    local got=no
    grep -q '^CURRENT_TAGS=.*:uaccess:' "$devices/$i.out" && got=yes
    grep -q "Reading rules file: .*60-thermaport.rules" "$devices/$i.out" ||
      { echo "udevadm did not read the rule for $rest:"; sed 's/^/  /' "$devices/$i.out" | tail -5; failures=1; continue; }
    [ "$got" = "$want" ] || { echo "$rest: opened to the seat's user: $got, should be $want"; failures=1; }
  done <"$devices/cases"
  return $failures
}
why_not="$(udev_run_unavailable)"
if [ -z "$why_not" ]; then
  check "udev rule, run by udevadm test: opens our controllers and no other device" \
    udev_rule_tags_only_our_controllers
else
  echo "skip - udev rule, run by udevadm test: $why_not (the rule as read is checked above)"
fi

# A software centre offers Thermaport for the old id only: 0403:6001 is the
# id of every FT232R adapter.
appstream_claims_old_id_only() {
  local claimed
  claimed="$(sed -nE 's/.*<modalias>(.*)<\/modalias>.*/\1/p' "$root"/usr/share/metainfo/com.quorvex.thermaport.metainfo.xml)"
  [ "$claimed" = 'usb:v0403pD4C0d*' ] || { echo "modaliases provided: $claimed"; return 1; }
}
check "AppStream entry provides only usb:v0403pD4C0d*" appstream_claims_old_id_only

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
