#!/usr/bin/env bash
# Installs what is missing, builds the test build and runs every test: C++ unit tests,
# JavaScript tests, pages in headless Chromium, and the menu-bar app in its own Xvfb screen
# with its own D-Bus session. Extra arguments go to ctest (for example -R shell).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh test
cd build/test
ctest --output-on-failure --timeout 900 "$@"
