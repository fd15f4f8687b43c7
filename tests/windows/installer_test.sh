#!/bin/sh
# The installer under Wine, silently: it installs the program, the Start-menu
# shortcut and the uninstaller, and no driver; the uninstaller removes them.
#   installer_test.sh <wine-run> <wine prefix> <setup.exe> <packed thermaport.exe> <scratch dir>
set -eu
wine_run=$1 prefix=$2 setup=$3 program=$4 scratch=$5

fail() { echo "FAIL: $*" >&2; exit 1; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

rm -rf "$scratch"
mkdir -p "$scratch"
dir="$scratch/Thermaport"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Thermaport.lnk"

"$wine_run" "$setup" /S "/D=$(windows_path "$dir")" || fail "setup exited with $?"
[ -f "$dir/thermaport.exe" ] || fail "no thermaport.exe in $dir"
[ -f "$dir/uninstall.exe" ] || fail "no uninstall.exe in $dir"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
cmp -s "$program" "$dir/thermaport.exe" || fail "installed thermaport.exe is not the one packed"
# No driver: nothing but the program and the uninstaller.
[ "$(ls "$dir" | sort | tr '\n' ' ')" = "thermaport.exe uninstall.exe " ] ||
  fail "unexpected files installed: $(ls "$dir")"
find "$prefix/drive_c" -iname 'ftd2xx*' | grep -q . && fail "a driver file was installed"

# The uninstaller copies itself away and returns at once: wait for it.
"$wine_run" "$dir/uninstall.exe" /S || fail "uninstall exited with $?"
for _ in $(seq 60); do
  [ -e "$dir" ] || [ -e "$shortcut" ] || break
  sleep 0.5
done
[ ! -e "$shortcut" ] || fail "Start-menu shortcut left behind"
[ ! -e "$dir" ] || fail "left behind: $(ls -A "$dir")"
echo "installed and uninstalled"
