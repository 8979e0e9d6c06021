#!/usr/bin/env bash
# The fleet benchmark: builds an optimised tree in build/bench and runs velk_fleet_bench, which
# drives fleets of 1, 10, 50 and 200 simulated scales (one velkscale serving them all) with
# velkfleet, 10,000 PLUs each, at several -j. With --status-page first, runs
# velk_status_page_bench instead: the size of the status page of 10,000 scales over 30 nights
# and the time to write it. docs/performance.md explains the figures.
#
#   scripts/fleet_bench.sh [--scales 1,10,50,200] [--plus N] [--quick] [--work DIR] [--keep]
#   scripts/fleet_bench.sh --status-page [--scales 10000] [--nights 30] [--work DIR] [--keep]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bench=velk_fleet_bench
if [[ "${1:-}" == --status-page ]]; then
  bench=velk_status_page_bench
  shift
fi
scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  >/dev/null
cmake --build build/bench --target VelkCons velkscale velkfleet "$bench" >/dev/null

echo "== machine: $(nproc) cores, $(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$root/build/bench/bench/$bench" "$@"
