#!/usr/bin/env bash
# Installs what Quibly needs on Debian 12 (as root): Debian packages, then the npm packages.
# Idempotent and quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev nlohmann-json3-dev libboost-dev libsqlite3-dev libssl-dev
  # running and testing the pages and the menu-bar app
  nodejs chromium
  xvfb xauth openbox xdotool x11-utils imagemagick dbus libglib2.0-bin xdg-utils trayer
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm ships with the nodejs package of some repositories and separately in Debian's
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 20)); then
  echo "setup: Node.js 20 or newer is needed (found $(node --version))" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install
stamp=node_modules/.quibly-lock
if ! cmp -s package-lock.json "$stamp" 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
else
  node tools/vendor-web-assets.mjs
fi
