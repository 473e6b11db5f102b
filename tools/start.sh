#!/usr/bin/env bash
# Installs what is missing, builds Quibly and runs it: the menu-bar app when a display is
# present. Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh release
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/shell/quibly
fi
echo "No display: the menu-bar app needs one (DISPLAY or WAYLAND_DISPLAY)." >&2
exit 1
