#!/usr/bin/env bash
# Configures and builds one of the two builds: "release" (the programs to run) or "test"
# (everything, under AddressSanitizer and UndefinedBehaviorSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release -DQUIBLY_TESTS=OFF) ;;
  test) flags=(-DCMAKE_BUILD_TYPE=Debug -DQUIBLY_SANITIZE=ON) ;;
  *) echo "usage: tools/build.sh [release|test]" >&2; exit 2 ;;
esac
cmake -S . -B "build/$kind" "${flags[@]}" >/dev/null
cmake --build "build/$kind" -j "$(nproc)"
