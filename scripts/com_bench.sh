#!/usr/bin/env bash
# The cost of the ways to the scale link on Windows, under Wine: calls per second through the
# built-in link, VelkSM.dll's vtable and the IDispatch-only component (link_call_bench.exe),
# then VelkCons.exe uploading 10,000 PLUs to the Linux simulator on loopback through each, as
# medians of RUNS runs and their ratio to the built-in link. docs/performance.md has the figures.
#
#   scripts/com_bench.sh [RUNS [WINDOW]]
#
# RUNS defaults to 5; WINDOW, when given, is VELKSM_WINDOW for every way (1: a record at a time,
# as IDispatch goes anyway). Expects both builds made, as scripts/test.sh windows leaves them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
runs="${1:-5}"
window="${2:-}"
bin="$root/build/default"
win="$root/build/windows"
export WINEPREFIX="${WINEPREFIX:-$win/wine}" WINEDEBUG="${WINEDEBUG:--all}" \
  WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
source scripts/simulator.sh
work="$(mktemp -d "${TMPDIR:-/tmp}/velkcons-com-bench.XXXXXX")"
trap 'stop_simulator; rm -rf "$work"' EXIT

echo "== calls per second (the current record's setters and getters)"
wine "$win/link_call_bench.exe"

# The built-in link: VelkCons.exe without the DLL beside it, nothing registered.
mkdir -p "$work/alone" "$work/load"
cp "$win/VelkCons.exe" "$work/alone/"
for ((plu = 1; plu <= 10000; ++plu)); do printf '%d;PLU %d;1.20;0;-1;\r\n' "$plu" "$plu"; done \
  >"$work/load/plufile.txt"
printf '[PLU_Data]\r\nDoIt=Yes\r\nErrors=Stop\r\n' >"$work/load/VelkCons.ini"
dispatch_only=$(winepath -w "$win/VelkSMDispatchOnly.dll")

# load WAY: one upload through WAY; "WALL CPU" in seconds on standard output, CPU the user and
# system time of VelkCons.exe under Wine (the machine's other load counts less in it).
load() {
  local exe="$win/VelkCons.exe" component=""
  case "$1" in
    built-in) exe="$work/alone/VelkCons.exe" ;;
    IDispatch) component="$dispatch_only" ;;
  esac
  start_simulator "$bin" ":memory:" "$work/velkscale"
  local TIMEFORMAT='%R %U %S' timing
  timing=$({ time (cd "$work/load" && VELKSM_PORT="$sim_port" VELKSM_WINDOW="$window" VELKSM_COMPONENT="$component" \
    wine "$exe" 127.0.0.1 </dev/null >"$work/out" 2>"$work/err"); } 2>&1)
  stop_simulator
  grep -q "VelkCons.exe - end" "$work/out" || {
    cat "$work/out" "$work/err" >&2
    return 1
  }
  awk '{print $1, $2 + $3}' <<<"$timing"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "== 10,000 PLUs uploaded, medians of $runs runs, the ways taking turns"
declare -A wall cpu
for ((run = 1; run <= runs; ++run)); do
  for way in built-in vtable IDispatch; do
    read -r w c <<<"$(load "$way")"
    wall[$way]+="$w "
    cpu[$way]+="$c "
  done
done
column_median() { tr ' ' '\n' <<<"$1" | grep . | median; }
wall_base=$(column_median "${wall[built-in]}")
cpu_base=$(column_median "${cpu[built-in]}")
printf '%-10s %8s %6s %8s %6s\n' way wall ratio cpu ratio
for way in built-in vtable IDispatch; do
  w=$(column_median "${wall[$way]}")
  c=$(column_median "${cpu[$way]}")
  printf '%-10s %7.2fs %6.3f %7.2fs %6.3f\n' "$way" "$w" "$(echo "$w / $wall_base" | bc -l)" \
    "$c" "$(echo "$c / $cpu_base" | bc -l)"
done
