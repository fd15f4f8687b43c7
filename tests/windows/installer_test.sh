#!/bin/sh
# The one setup program under Wine, silently, on the Windows of the prefix:
# 64-bit (wine64) or 32-bit (wine32).
#  - Without FTD2XX.DLL it installs nothing and exits with status 2; with
#    /NODRIVER it installs all the same.
#  - It installs the program of the prefix's own architecture, the one
#    packed by this build (<packed ...>), with the command line, a
#    Start-menu shortcut and the uninstaller, into the matching Program
#    Files, and lists it once in the registry view of that architecture,
#    with its size; it installs no driver.
#  - Over an earlier install (on 64-bit Windows one of the 32-bit kind, as
#    the earlier 32-bit setup left it; on 32-bit Windows one at its own
#    place) and over itself, it leaves one install and one entry.
#  - The uninstaller leaves nothing behind.
#   installer_test.sh <wine-run> <wine prefix> <setup.exe> <packed thermaport.exe>
#                     <packed thermaport-cli.exe> <32 | 64>
set -eu
wine_run=$1 prefix=$2 setup=$3 program=$4 cli_program=$5 bits=$6

fail() { echo "FAIL: $*" >&2; exit 1; }
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Thermaport'
if [ "$bits" = 64 ]; then own=/reg:64 other=/reg:32; else own="" other=""; fi
# registered VIEW: an entry in that registry view ("" for the only one).
registered() { "$wine_run" reg query "$key" $1 /v UninstallString >/dev/null 2>&1; }
value() { "$wine_run" reg query "$key" $own /v "$1" 2>/dev/null | tr -d '\r' | awk -v v="$1" '$1 == v {print $3}'; }

dir="$prefix/drive_c/Program Files/Thermaport"
x86_dir="$prefix/drive_c/Program Files (x86)/Thermaport"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Thermaport.lnk"
driver="$prefix/drive_c/windows/system32/FTD2XX.DLL"
# A driver file of the test's own stands for FTDI's: the setup only looks
# for it, and never copies or removes it.
stand_in_driver=0
clean() {
  for view in $own $other; do "$wine_run" reg delete "$key" $view /f >/dev/null 2>&1 || true; done
  "$wine_run" reg delete "$key" /f >/dev/null 2>&1 || true
  rm -rf "$dir" "$x86_dir" "$shortcut"
  [ "$stand_in_driver" -eq 0 ] || rm -f "$driver"
  stand_in_driver=0
}
[ ! -e "$driver" ] || fail "this prefix has an FTD2XX.DLL of its own: $driver"
clean
trap clean EXIT

installed() { # installed WHAT: the install is whole, once, in its place
  [ -f "$dir/thermaport.exe" ] || fail "$1: no thermaport.exe in $dir"
  cmp -s "$program" "$dir/thermaport.exe" ||
    fail "$1: the installed thermaport.exe is not the $bits-bit program packed"
  cmp -s "$cli_program" "$dir/thermaport-cli.exe" ||
    fail "$1: the installed thermaport-cli.exe is not the $bits-bit one packed"
  # No driver: nothing but the programs and the uninstaller.
  [ "$(ls "$dir" | LC_ALL=C sort | tr '\n' ' ')" = "thermaport-cli.exe thermaport.exe uninstall.exe " ] ||
    fail "$1: unexpected files installed: $(ls "$dir")"
  [ -f "$shortcut" ] || fail "$1: no Start-menu shortcut"
  registered "$own" || fail "$1: not listed in the registry"
  if [ "$bits" = 64 ]; then
    [ ! -e "$x86_dir" ] || fail "$1: left Program Files (x86)\\Thermaport: $(ls -A "$x86_dir")"
    registered "$other" && fail "$1: listed in the 32-bit registry as well"
  fi
  [ "$(value DisplayName)" = Thermaport ] || fail "$1: DisplayName is '$(value DisplayName)'"
  size=$(value EstimatedSize)
  [ -n "$size" ] && [ $((size)) -gt 100 ] || fail "$1: no install size recorded ('$size')"
  return 0
}
uninstalled() {
  # The uninstaller copies itself away and returns at once: wait for it.
  "$wine_run" "$dir/uninstall.exe" /S || fail "uninstall exited with $?"
  for _ in $(seq 60); do
    if [ ! -e "$dir" ] && [ ! -e "$shortcut" ] && ! registered "$own"; then break; fi
    sleep 0.5
  done
  [ ! -e "$shortcut" ] || fail "Start-menu shortcut left behind"
  [ ! -e "$dir" ] || fail "left behind: $(ls -A "$dir")"
  registered "$own" && fail "the registry entry is left behind"
  return 0
}

# No FTD2XX.DLL: nothing installed, and the exit status says why.
status=0
"$wine_run" "$setup" /S || status=$?
[ "$status" -eq 2 ] || fail "without FTD2XX.DLL the silent setup exited with $status, not 2"
[ ! -e "$dir" ] || fail "without FTD2XX.DLL it installed: $(ls -A "$dir")"
registered "$own" && fail "without FTD2XX.DLL it made a registry entry"
"$wine_run" "$setup" /S /NODRIVER || fail "setup /NODRIVER exited with $?"
installed "/NODRIVER"
uninstalled

# An earlier install: of the 32-bit kind on 64-bit Windows, else at its own
# place; then FTDI's driver.
if [ "$bits" = 64 ]; then
  earlier="$x86_dir" earlier_windows='C:\Program Files (x86)\Thermaport'
else
  earlier="$dir" earlier_windows='C:\Program Files\Thermaport'
fi
mkdir -p "$earlier" "$(dirname "$shortcut")"
for file in thermaport.exe thermaport-cli.exe uninstall.exe; do echo "earlier $file" >"$earlier/$file"; done
echo "earlier shortcut" >"$shortcut"
for name in DisplayName InstallLocation UninstallString; do
  case $name in
    DisplayName) data=Thermaport ;;
    InstallLocation) data=$earlier_windows ;;
    UninstallString) data="\"$earlier_windows\\uninstall.exe\"" ;;
  esac
  "$wine_run" reg add "$key" $other /v "$name" /t REG_SZ /d "$data" /f >/dev/null ||
    fail "cannot make the earlier install's registry entry"
done
mkdir -p "$(dirname "$driver")"
echo "FTDI's driver, standing in" >"$driver"
stand_in_driver=1

"$wine_run" "$setup" /S || fail "setup over an earlier install exited with $?"
installed "over an earlier install"
"$wine_run" "$setup" /S || fail "setup over itself exited with $?"
installed "over itself"
uninstalled
[ -f "$driver" ] || fail "the uninstaller removed FTD2XX.DLL"
echo "$bits-bit Windows: refused without FTD2XX.DLL, installed the $bits-bit program in place of an earlier install, once, and uninstalled"
