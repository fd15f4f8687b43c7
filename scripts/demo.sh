#!/usr/bin/env bash
# Install what is missing, build, and start the program on its built-in
# simulated controller (no hardware needed).
set -euo pipefail
cd "$(dirname "$0")/.."

# The window needs a display. Without one (an ssh session, a container),
# build all the same and say how to see it, rather than leave Qt to fail.
# A platform chosen by hand (QT_QPA_PLATFORM=offscreen, say) is left to Qt.
display=yes
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  display=no
fi

scripts/install-deps.sh
cmake -S . -B build
if [[ $display == yes ]]; then
  cmake --build build -j "$(nproc)" --target thermaport-demo
  exec build/ui/thermaport-demo
fi

cmake --build build -j "$(nproc)" --target thermaport-demo thermaport-cli-demo
cat >&2 <<'EOF'

scripts/demo.sh: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY
is set), so the program's window cannot open. It is built; to see it:
  - run scripts/demo.sh again from a desktop session, or over ssh -X;
  - or on a virtual display, which shows nothing on screen but can be
    screenshotted: xvfb-run -a build/ui/thermaport-demo
Or try the same upgrade in this terminal, on five simulated controllers:
    build/cli/thermaport-cli-demo list
    build/cli/thermaport-cli-demo upgrade --all
EOF
exit 1
