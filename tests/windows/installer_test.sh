#!/bin/sh
# The installer under Wine, silently: it installs the program, the Start-menu
# shortcut and the uninstaller into Program Files (the 64-bit one for the
# 64-bit installer, never "Program Files (x86)"), registers the uninstaller in
# the registry view of its own architecture, and installs no driver; the
# uninstaller removes them all.
#   installer_test.sh <wine-run> <wine prefix> <setup.exe> <packed thermaport.exe>
#                     <packed thermaport-cli.exe>
set -eu
wine_run=$1 prefix=$2 setup=$3 program=$4 cli_program=$5

fail() { echo "FAIL: $*" >&2; exit 1; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Thermaport'
registered() { "$wine_run" reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1; }

dir="$prefix/drive_c/Program Files/Thermaport"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Thermaport.lnk"
"$wine_run" reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
rm -rf "$dir" "$prefix/drive_c/Program Files (x86)/Thermaport" "$shortcut"

"$wine_run" "$setup" /S || fail "setup exited with $?"
[ -f "$dir/thermaport.exe" ] || fail "no thermaport.exe in $dir"
[ -f "$dir/uninstall.exe" ] || fail "no uninstall.exe in $dir"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
cmp -s "$program" "$dir/thermaport.exe" || fail "installed thermaport.exe is not the one packed"
cmp -s "$cli_program" "$dir/thermaport-cli.exe" ||
  fail "installed thermaport-cli.exe is not the one packed"
# No driver: nothing but the programs and the uninstaller.
[ "$(ls "$dir" | LC_ALL=C sort | tr '\n' ' ')" = "thermaport-cli.exe thermaport.exe uninstall.exe " ] ||
  fail "unexpected files installed: $(ls "$dir")"
find "$prefix/drive_c" -iname 'ftd2xx*' | grep -q . && fail "a driver file was installed"
[ ! -e "$prefix/drive_c/Program Files (x86)/Thermaport" ] || fail "installed into Program Files (x86)"
# reg is a program of the prefix's own architecture: it reads that view.
registered || fail "the uninstaller is not registered in the registry"

# The uninstaller copies itself away and returns at once: wait for it.
"$wine_run" "$dir/uninstall.exe" /S || fail "uninstall exited with $?"
for _ in $(seq 60); do
  if [ ! -e "$dir" ] && [ ! -e "$shortcut" ] && ! registered; then break; fi
  sleep 0.5
done
[ ! -e "$shortcut" ] || fail "Start-menu shortcut left behind"
[ ! -e "$dir" ] || fail "left behind: $(ls -A "$dir")"
registered && fail "the uninstaller's registry entry is left behind"
echo "installed and uninstalled"
