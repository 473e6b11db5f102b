#!/usr/bin/env bash
# Benchmarks quibly-server on loopback: builds the release server and the load generators,
# starts the server on a free port with a temporary data folder, and prints, for the backend,
# mood inserts per second, live fan-out latency at 1k and 10k subscribers and memory per idle
# subscriber, then the same for the relay: posts per second, server-sent event fan-out latency
# at 1k and 10k streams and memory per idle stream. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUIBLY_TESTS=OFF >/dev/null
cmake --build "$build" --target quibly-server quibly-server-bench quibly-relay-bench -j 2 >/dev/null
ulimit -n "$(ulimit -Hn)"
data=$(mktemp -d)
key=sb_publishable_quibly-local-development-key000
server=
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$data"' EXIT

# Runs a fresh server (so that no phase reuses memory another freed) and then the load
# generator named by $1 against it.
bench_on_fresh_server() {
  rm -rf "$data/db"
  # Port 0: the server picks a free port and names it in its first log line.
  "$build/server/quibly-server" --port 0 --data "$data/db" --signups-per-hour 100000 \
    --publishable-key "$key" --relay-subscriptions-per-client 20000 2>"$data/log" &
  server=$!
  local port=
  for _ in $(seq 100); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$data/log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "quibly-server did not start: $(cat "$data/log")" >&2; exit 1; }
  "$build/server/$1" "$port" "$key" "$server"
  kill "$server"
  wait "$server" 2>/dev/null || true
}

echo "quibly-server $(nproc)-core machine, 2 server threads, data on $(df --output=fstype "$data" | tail -1)"
bench_on_fresh_server quibly-server-bench
bench_on_fresh_server quibly-relay-bench
