#!/usr/bin/env bash
# Every section over a slow link: VelkCons against a fresh simulator, directly on loopback or
# through velk_latency_proxy (bench/latency_proxy.h) with a chosen round trip, one request at a
# time (VELKSM_WINDOW=1) and pipelined (VELKSM_WINDOW unset: the link sizes its window, or a
# number); prints one row a run: section, round trip, window, records, seconds, records a second,
# the physical limit (one round trip plus the bytes that passed the proxy at 1 Gbit/s), those
# bytes, and VelkCons's peak resident memory (GNU time, Debian package `time`). Everything stays
# on 127.0.0.1. docs/performance.md has the figures of the last run.
#
#   scripts/wan_bench.sh [BUILD_DIR] [ROWS]   # BUILD_DIR defaults to build/default; ROWS, a file
#                                              # of "SECTION RTT_MS WINDOW RECORDS [OPTIONS]"
#                                              # lines (OPTIONS: nagle, repeat; see run()), to
#                                              # the table below
#   scripts/wan_bench.sh BUILD_DIR --fleet SCALES RTT_MS RECORDS
#       # velkfleet -j SCALES over SCALES simulated scales, each behind its own latency proxy,
#       # every scale loading the same PLU file of RECORDS lines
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

# Starts a program that prints "listening on 127.0.0.1:PORT"; sets $port, $pid and $out (its
# standard output).
start() {
  out="$work/listen.$RANDOM"
  # There before the program opens it, so that the first look never misses the file.
  : >"$out"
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

# 600 characters of text a line: ten ingredient lines each. With a second argument "repeat",
# each PLU on two lines in a row, with a short text: the second line's read waits for the first
# line's write, and the answers are small, as those a scale with Nagle's algorithm on holds.
ingredient_file() {
  local text step=1
  text="$(printf 'salt, flour, water, %.0s' $(seq 30))"
  text="${text:0:600}"
  [[ "${2:-}" == repeat ]] && step=2 text="salt, flour"
  for ((i = 0; i < $1; ++i)); do printf '%d;0;%s;\r\n' $((i / step + 1)) "$text"; done
}

# The totals of RECORDS PLUs in a database file, seeded through velkscale load once per count.
totals_db() {
  local db="$work/totals-$1.db"
  if [[ ! -f "$db" ]]; then
    {
      printf '{"totals": ['
      for ((i = 1; i <= $1; ++i)); do
        ((i > 1)) && printf ','
        printf '{"plu": %d, "ean": "25%05d", "mg": "1", "values": [["1", "0.500", "2.00", "0", "0"]], "date": "21.12.2026"}' "$i" "$i"
      done
      printf ']}'
    } >"$work/totals.json"
    "$bin/velkscale" load --db "$db" "$work/totals.json" >/dev/null
  fi
  echo "$db"
}

# run SECTION ROUND_TRIP_MS WINDOW RECORDS [OPTIONS]: OPTIONS, separated by commas, "nagle"
# (velkscale serve --nagle) and "repeat" (Ingredient names each PLU on two lines in a row)
run() {
  local section="$1" rtt="$2" window="$3" records="$4" scale="${5:-}" dir="$work/run"
  rm -rf "$dir" && mkdir -p "$dir"
  local db=":memory:"
  if [[ "$section" == PluReport ]]; then
    cp "$(totals_db "$records")" "$work/run.db"
    db="$work/run.db"
  fi
  local scale_args=()
  if [[ ",$scale," == *,nagle,* ]]; then
    # On a database file, whose commits take a while as a scale's memory does, the answers of
    # a batch go out in more than one piece: what Nagle's algorithm holds back.
    scale_args=(--nagle)
    rm -f "$work/nagle.db"*
    [[ "$section" == PluReport ]] || db="$work/nagle.db"
  fi
  start "$bin/velkscale" serve --port 0 --db "$db" --quiet "${scale_args[@]}"
  local scale_port="$port" scale_pid="$pid"
  if [[ "$section" == PluReport ]]; then
    printf '[Reports]\r\nDoIt=Yes\r\n' >"$dir/VelkCons.ini"
  elif [[ "$section" == Ingredient ]]; then
    plu_file "$records" >"$dir/plufile.txt"
    printf '[PLU_Data]\r\nDoIt=Yes\r\n' >"$dir/VelkCons.ini"
    (cd "$dir" && VELKSM_PORT="$scale_port" "$bin/VelkCons" 127.0.0.1 >/dev/null 2>&1)
    ingredient_file "$records" "$([[ ",$scale," == *,repeat,* ]] && echo repeat)" >"$dir/Ingred.txt"
    printf '[PLU_Data]\r\nIngredients=Yes\r\n' >"$dir/VelkCons.ini"
  else
    plu_file "$records" >"$dir/plufile.txt"
    printf '[PLU_Data]\r\nDoIt=Yes\r\n' >"$dir/VelkCons.ini"
  fi
  local link_port="$scale_port" proxy_pid="" proxy_out=""
  if [[ "$rtt" != 0 ]]; then
    start "$bin/bench/velk_latency_proxy" "$scale_port" "$rtt"
    link_port="$port" proxy_pid="$pid" proxy_out="$out"
  fi
  local begin end
  begin="$(date +%s.%N)"
  (cd "$dir" && VELKSM_PORT="$link_port" VELKSM_WINDOW="$window" VELKSM_TIMEOUT_MS=60000 \
    /usr/bin/time -f %M -o "$dir/rss.txt" "$bin/VelkCons" 127.0.0.1 >"$dir/out.txt" 2>"$dir/err.txt")
  end="$(date +%s.%N)"
  grep -q "VelkCons.exe - end" "$dir/out.txt" || { echo "run failed: $section" >&2; cat "$dir/err.txt" >&2; }
  [[ -n "$proxy_pid" ]] && kill "$proxy_pid"
  kill "$scale_pid"
  wait "$scale_pid" ${proxy_pid:+"$proxy_pid"} 2>/dev/null || true
  # The physical limit: one round trip, which nothing can overlap, and the bytes that passed the
  # proxy at 1 Gbit/s; on loopback, without a proxy, none is known.
  local bytes=""
  [[ -n "$proxy_out" ]] && bytes="$(sed -n 's/^forwarded \([0-9]*\) bytes$/\1/p' "$proxy_out")"
  awk -v s="$section${scale:+ ($scale)}" -v r="$rtt" -v w="${window:-auto}" -v n="$records" -v b="$begin" -v e="$end" \
    -v m="$(tail -1 "$dir/rss.txt")" -v bytes="$bytes" \
    'BEGIN { limit = bytes == "" ? "—" : sprintf("%.3f", r / 1000 + bytes * 8 / 1e9)
             printf "| %s | %s | %s | %d | %.3f | %.0f | %s | %s | %d |\n", s, r, w, n, e - b, n / (e - b), limit, bytes == "" ? "—" : bytes, m }'
}

# fleet SCALES ROUND_TRIP_MS RECORDS
fleet() {
  local scales="$1" rtt="$2" records="$3" dir="$work/fleet"
  mkdir -p "$dir"
  # One "listening on" line a scale, each with its own free port.
  local out="$work/listen.fleet"
  : >"$out"
  "$bin/velkscale" serve --port 0 --scales "$scales" --db :memory: --quiet >"$out" 2>/dev/null &
  pids+=("$!")
  local ports=()
  for _ in $(seq 200); do
    mapfile -t ports < <(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$out")
    ((${#ports[@]} == scales)) && break
    sleep 0.05
  done
  ((${#ports[@]} == scales)) || { echo "the simulator did not start $scales scales" >&2; exit 1; }
  plu_file "$records" >"$dir/plufile.txt"
  : >"$dir/fleet.txt"
  for ((k = 0; k < scales; ++k)); do
    start "$bin/bench/velk_latency_proxy" "${ports[k]}" "$rtt"
    mkdir -p "$dir/scale$k"
    printf '[PLU_Data]\r\nDoIt=Yes\r\nPluFile=..\\plufile.txt\r\n' >"$dir/scale$k/VelkCons.ini"
    printf 'scale%d;127.0.0.1;%d;;\r\n' "$k" "$port" >>"$dir/fleet.txt"
  done
  local begin end
  begin="$(date +%s.%N)"
  "$bin/velkfleet" -j "$scales" --json "$dir/result.json" "$dir/fleet.txt" >"$dir/table.txt" || true
  end="$(date +%s.%N)"
  local ok
  ok="$(grep -c ' ok ' "$dir/table.txt" || true)"
  awk -v n="$scales" -v r="$rtt" -v p="$records" -v b="$begin" -v e="$end" -v ok="$ok" \
    'BEGIN { printf "| %d scales, %d ok | %s ms | %d PLUs each | %.2f s | %.0f PLUs/s |\n", n, ok, r, p, e - b, n * p / (e - b) }'
}

if [[ "${2:-}" == --fleet ]]; then
  echo "| fleet | round trip | records | seconds | PLUs/s |"
  echo "|---|---:|---:|---:|---:|"
  fleet "$3" "$4" "$5"
  exit 0
fi

echo "| section | round trip ms | VELKSM_WINDOW | records | seconds | records/s | limit s | bytes | peak RSS KiB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
if [[ -n "${2:-}" ]]; then
  while read -r section rtt window records scale; do
    [[ "$window" == auto ]] && window=""
    run "$section" "$rtt" "$window" "$records" "$scale"
  done <"$2"
  exit 0
fi
for section in PLUData Ingredient PluReport; do
  run "$section" 0 1 10000
  run "$section" 0 "" 10000
  run "$section" 2 1 1000
  run "$section" 2 "" 10000
  run "$section" 20 1 200
  run "$section" 20 "" 10000
  run "$section" 50 1 100
  run "$section" 50 "" 10000
done
