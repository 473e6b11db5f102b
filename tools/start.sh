#!/usr/bin/env bash
# Installs what is missing, builds Quibly and runs it: quibly-server (the backend and the pages)
# on http://127.0.0.1:8787 and, when a display is present, the menu-bar app beside it.
# Ctrl-C stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh release
data="${QUIBLY_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/quibly-server}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running quibly-server alone (the menu-bar app needs DISPLAY or WAYLAND_DISPLAY)." >&2
  exec build/release/server/quibly-server --host 127.0.0.1 --port 8787 --data "$data"
fi
build/release/server/quibly-server --host 127.0.0.1 --port 8787 --data "$data" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
build/release/shell/quibly
