#!/usr/bin/env bash
# Benchmarks quibly-server's backend on loopback: builds the release server and the load
# generator, starts the server on a free port with a temporary data folder, and prints mood
# inserts per second, live fan-out latency at 1k and 10k subscribers, and memory per idle
# subscriber. Takes a minute or two.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUIBLY_TESTS=OFF >/dev/null
cmake --build "$build" --target quibly-server quibly-server-bench -j 2 >/dev/null
ulimit -n "$(ulimit -Hn)"
data=$(mktemp -d)
key=sb_publishable_quibly-local-development-key000
# Port 0: the server picks a free port and names it in its first log line.
"$build/server/quibly-server" --port 0 --data "$data/db" --signups-per-hour 100000 \
  --publishable-key "$key" 2>"$data/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$data"' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$data/log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "quibly-server did not start: $(cat "$data/log")" >&2; exit 1; }
echo "quibly-server $(nproc)-core machine, 2 server threads, data on $(df --output=fstype "$data" | tail -1)"
"$build/server/quibly-server-bench" "$port" "$key" "$server"
