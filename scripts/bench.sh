#!/usr/bin/env bash
# The benchmarks: builds an optimised tree in build/bench, runs the micro-benchmarks (medians of
# three repetitions), then the end-to-end benchmark (VelkCons against the simulator on loopback,
# next to the replay floor) and prints its table. docs/performance.md explains the figures.
#
#   scripts/bench.sh [--skip-micro] [--runs N] [--quick] [--large] [--work DIR] [--keep]
#
# --runs N: loader and replay runs per section (default 7); --quick: leaves out the 100,000- and
# 1,000,000-line runs; --large: adds Ingredient and PluReport at 100,000 records (a quarter of an
# hour more); --work DIR: where the generated files go (default /dev/shm, else $TMPDIR); --keep:
# leaves them there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

micro=1
e2e_args=()
for arg in "$@"; do
  if [[ "$arg" == "--skip-micro" ]]; then micro=0; else e2e_args+=("$arg"); fi
done

scripts/setup.sh
# The flags of the shipped build (the default preset's RelWithDebInfo: -O2, with symbols for a
# profiler), in a folder of its own so that no test build is disturbed.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  >/dev/null
cmake --build build/bench --target VelkCons velkscale velk_replay velk_measure velk_e2e_bench \
  velk_micro_bench >/dev/null
bin="$root/build/bench"

echo "== machine: $(nproc) cores, $(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg)"
if ((micro)); then
  echo "== micro-benchmarks (median of 3 repetitions)"
  "$bin/bench/velk_micro_bench" --benchmark_repetitions=3 --benchmark_display_aggregates_only=true \
    2>&1 | grep -E '^(Benchmark|-+$)|_median'
fi
echo "== end to end"
"$bin/bench/velk_e2e_bench" "${e2e_args[@]}"
