#!/usr/bin/env bash
# The page end to end: Debian's chromium, driven by playwright-core, against
# the emulated FT232R. The emulator (build/tests/web/web_usb_emulator, from
# the native build) starts node, node starts Chromium: both inherit the
# emulated bus. A Chromium policy grants the test origin the controller's
# two ids for the run only; it is removed afterwards, whatever happens.
#   tests/web/run-e2e.sh [<script> [args...]]   default: every tests/web/*.test.mjs
#                                               but the glue's (node only)
set -euo pipefail
cd "$(dirname "$0")/../.."

emulator=build/tests/web/web_usb_emulator
if [ $# -gt 0 ]; then
  scripts=("$1")
  shift
else
  scripts=()
  for file in tests/web/*.test.mjs; do
    [ "$file" = tests/web/glue.test.mjs ] || scripts+=("$file")
  done
fi
if [ ! -x "$emulator" ]; then
  echo "run-e2e.sh: $emulator is missing: build the native tree first (scripts/test.sh)" >&2
  exit 1
fi
# The page's files: dist/web/, or another build's (THERMAPORT_PAGE_DIR).
page_dir="${THERMAPORT_PAGE_DIR:-$PWD/dist/web}"
[ -f "$page_dir/index.html" ] || { echo "run-e2e.sh: $page_dir is missing: run scripts/web.sh" >&2; exit 1; }
[ -d tests/web/node_modules/playwright-core ] || (cd tests/web && npm ci --no-audit --no-fund)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
# Runs take turns: two browsers at once on a small machine starve each
# other's USB requests into timeouts. The programs a run starts do not hold
# the turn.
exec 9>/tmp/thermaport-e2e.lock
if ! flock -n 9; then
  echo "run-e2e.sh: another run of the page's tests is under way: waiting for it" >&2
  flock -w 1800 9 || { echo "run-e2e.sh: still under way after 30 minutes" >&2; exit 1; }
fi
port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
policies=/etc/chromium/policies/managed
# One name: Chromium takes a policy from one file only, so a file left by
# an earlier run that was killed must be replaced, not joined. Runs at the
# same time (from other worktrees) share it: each keeps its origin in a
# file of its own, named after the run's process, and the policy is written
# afresh from the origins of the runs still alive, under a lock; the last
# run to end removes it.
policy="$policies/thermaport-e2e.json"
origins=/run/thermaport-e2e
write_policy() {
  "${as_root[@]}" flock /run/thermaport-e2e.lock bash -c '
    origins=$1 policy=$2
    urls=""
    for entry in "$origins"/*; do
      [ -f "$entry" ] || continue
      if kill -0 "${entry##*/}" 2>/dev/null; then
        urls="${urls:+$urls, }\"$(cat "$entry")\""
      else
        rm -f "$entry"
      fi
    done
    if [ -z "$urls" ]; then
      rm -f "$policy"
      exit 0
    fi
    cat >"$policy.new" <<JSON
{
  "WebUsbAllowDevicesForUrls": [
    {
      "devices": [
        { "vendor_id": 1027, "product_id": 54464 },
        { "vendor_id": 1027, "product_id": 24577 }
      ],
      "urls": [$urls]
    }
  ]
}
JSON
    chmod 644 "$policy.new"
    mv "$policy.new" "$policy"
  ' write_policy "$origins" "$policy"
}
work="$(mktemp -d)"
cleanup() {
  "${as_root[@]}" rm -f "$origins/$$"
  write_policy
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"${as_root[@]}" mkdir -p "$policies" "$origins"
echo "http://127.0.0.1:$port" | "${as_root[@]}" tee "$origins/$$" >/dev/null
write_policy

export THERMAPORT_PAGE_DIR="$(realpath "$page_dir")" THERMAPORT_PAGE_PORT="$port"
# A case that hangs fails on its own, and the run as a whole ends within
# bounds whatever hangs: a browser or server left behind must not keep CI
# waiting. Each file runs in a node of its own, so that node's timeout
# bounds each case and each file: node 20 applies it to the file as a
# whole too. A file's cases take 1 to 2 minutes; e2e.test.mjs's about 2.5,
# of which 10 s wait out the glue's transfer timeout.
if [[ "${scripts[0]}" == *.test.mjs ]]; then
  command=(bash -c 'status=0
    for file in "$@"; do
      node --test --test-concurrency=1 --test-timeout=300000 --test-force-exit "$file" || status=1
    done
    exit "$status"' run-e2e "${scripts[@]}")
else
  command=(node "${scripts[@]}" "$@")
fi
# The device chooser shows only in a headful browser: each run has an X
# display of its own.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  "$emulator" "$work/emulator.sock" -- timeout --kill-after=30 "${THERMAPORT_E2E_LIMIT:-1200}" "${command[@]}" 9>&-
