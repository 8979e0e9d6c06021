#!/usr/bin/env bash
# Socket system calls per PLU line: VelkCons uploads LINES PLU lines (default 10,000) to a fresh
# simulator on loopback, both under `strace -c`, and the calls of each side are printed with
# their count per line. Needs strace (Debian package strace).
#
#   scripts/syscalls.sh [BUILD_DIR] [LINES]     # BUILD_DIR defaults to build/default
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$root/build/default}" && pwd)"
lines="${2:-10000}"
command -v strace >/dev/null || { echo "strace is missing: apt-get install strace" >&2; exit 1; }

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$(pgrep -P "$sim_pid")" "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

printf '[PLU_Data]\r\nDoIt=Yes\r\nErrors=Continue\r\n' >"$work/VelkCons.ini"
for ((i = 1; i <= lines; ++i)); do printf '%d;PLU %d;1.20;0;5;\r\n' "$i" "$i"; done \
  >"$work/plufile.txt"

calls="%network,poll,ppoll,select,pselect6,read,write"
strace -f -c -o "$work/sim.txt" -e trace="$calls" \
  "$bin/velkscale" serve --port 0 --db :memory: --quiet >"$work/sim.out" 2>/dev/null &
sim_pid=$!
for _ in $(seq 100); do
  grep -q listening "$work/sim.out" 2>/dev/null && break
  sleep 0.1
done
port="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/sim.out")"
[[ -n "$port" ]] || { echo "the simulator did not start" >&2; exit 1; }

(cd "$work" && VELKSM_PORT="$port" strace -c -o "$work/loader.txt" -e trace="$calls" \
  "$bin/VelkCons" 127.0.0.1 >/dev/null)
# strace keeps running until its tracee ends: the simulator itself gets the signal.
kill -TERM "$(pgrep -P "$sim_pid")"
wait "$sim_pid" || true
sim_pid=""

# strace -c rows: % time, seconds, usecs/call, calls, [errors,] syscall.
per_line() {
  awk -v lines="$lines" '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {
    printf "  %-12s %9d calls  %6.3f per line\n", $NF, $4, $4 / lines }' "$1"
}
echo "VelkCons, $lines PLU lines:"
per_line "$work/loader.txt"
echo "velkscale, the same run (poll and accept4: the accepting thread's ticks, 10 a second):"
per_line "$work/sim.txt"
