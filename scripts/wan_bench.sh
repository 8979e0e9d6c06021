#!/usr/bin/env bash
# Uploads over a slow link: VelkCons against a fresh simulator, directly on loopback or through
# velk_latency_proxy (bench/latency_proxy.h) with a chosen round trip, for several VELKSM_WINDOW
# values; prints one row a run: section, round trip, window, records, seconds, records a second.
# Everything stays on 127.0.0.1. docs/performance.md has the figures of the last run.
#
#   scripts/wan_bench.sh [BUILD_DIR]      # BUILD_DIR defaults to build/default
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$root/build/default}" && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a program that prints "listening on 127.0.0.1:PORT"; sets $port and $pid.
start() {
  local out="$work/listen.$RANDOM"
  "$@" >"$out" 2>/dev/null &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do
    port="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$out")"
    [[ -n "$port" ]] && return 0
    sleep 0.05
  done
  echo "did not start: $*" >&2
  exit 1
}

plu_file() {
  for ((i = 1; i <= $1; ++i)); do printf '%d;PLU %d;1.20;%d;5;\r\n' "$i" "$i" $((i % 2)); done
}

# 600 characters of text a line: ten ingredient lines each.
ingredient_file() {
  local text
  text="$(printf 'salt, flour, water, %.0s' $(seq 30))"
  for ((i = 1; i <= $1; ++i)); do printf '%d;0;%s;\r\n' "$i" "${text:0:600}"; done
}

# run SECTION ROUND_TRIP_MS WINDOW RECORDS
run() {
  local section="$1" rtt="$2" window="$3" records="$4" dir="$work/run"
  rm -rf "$dir" && mkdir -p "$dir"
  start "$bin/velkscale" serve --port 0 --db :memory: --quiet
  local scale_port="$port" scale_pid="$pid"
  if [[ "$section" == Ingredient ]]; then
    plu_file "$records" >"$dir/plufile.txt"
    printf '[PLU_Data]\r\nDoIt=Yes\r\n' >"$dir/VelkCons.ini"
    (cd "$dir" && VELKSM_PORT="$scale_port" "$bin/VelkCons" 127.0.0.1 >/dev/null)
    ingredient_file "$records" >"$dir/Ingred.txt"
    printf '[PLU_Data]\r\nIngredients=Yes\r\n' >"$dir/VelkCons.ini"
  else
    plu_file "$records" >"$dir/plufile.txt"
    printf '[PLU_Data]\r\nDoIt=Yes\r\n' >"$dir/VelkCons.ini"
  fi
  local link_port="$scale_port" proxy_pid=""
  if [[ "$rtt" != 0 ]]; then
    start "$bin/bench/velk_latency_proxy" "$scale_port" "$rtt"
    link_port="$port" proxy_pid="$pid"
  fi
  local begin end
  begin="$(date +%s.%N)"
  (cd "$dir" && VELKSM_PORT="$link_port" VELKSM_WINDOW="$window" VELKSM_TIMEOUT_MS=60000 \
    "$bin/VelkCons" 127.0.0.1 >"$dir/out.txt" 2>"$dir/err.txt")
  end="$(date +%s.%N)"
  grep -q "VelkCons.exe - end" "$dir/out.txt" || { echo "run failed: $section" >&2; cat "$dir/err.txt" >&2; }
  [[ -n "$proxy_pid" ]] && kill "$proxy_pid"
  kill "$scale_pid"
  wait "$scale_pid" ${proxy_pid:+"$proxy_pid"} 2>/dev/null || true
  awk -v s="$section" -v r="$rtt" -v w="$window" -v n="$records" -v b="$begin" -v e="$end" \
    'BEGIN { printf "| %s | %s | %s | %d | %.3f | %.0f |\n", s, r, w, n, e - b, n / (e - b) }'
}

echo "| section | round trip ms | VELKSM_WINDOW | records | seconds | records/s |"
echo "|---|---:|---:|---:|---:|---:|"
run PLUData 0 1 100000
run PLUData 0 64 100000
run PLUData 0 256 100000
run PLUData 2 1 2000
run PLUData 2 64 10000
run PLUData 2 256 10000
run PLUData 20 1 500
run PLUData 20 64 10000
run PLUData 20 256 10000
run PLUData 20 1024 10000
run Ingredient 0 1 10000
run Ingredient 2 1 1000
run Ingredient 20 1 200
