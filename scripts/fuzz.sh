#!/usr/bin/env bash
# The fuzz targets under libFuzzer: builds them with clang (preset fuzz, with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60), starting from its seed
# corpus and its regression cases, as many at once as there are cores. Fails when any run finds a
# crash, a leak, a hang (an input that takes over 10 s), a sanitizer report or more than 2 GiB of
# memory; the input that did it is kept in build/fuzz/runs/artifacts/ and becomes a regression
# case once copied to fuzz/regressions/<target>/. Prints the executions of each target and the
# coverage it reached (edges of the code under test, and libFuzzer's features).
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
VELK_WITH_FUZZ=1 scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=(profile_file data_file label_element text_to_int answer_decoder request_decoder
  work_path ingredient_cutting env_number label_designation memory_json fault_rule)
runs="build/fuzz/runs"
rm -rf "$runs"
mkdir -p "$runs/artifacts"

run_target() {
  local target="$1" status=0
  local seeds=("fuzz/corpus/$target")
  if [[ -d "fuzz/regressions/$target" ]]; then seeds+=("fuzz/regressions/$target"); fi
  mkdir -p "$runs/corpus/$target"
  # New inputs go to the scratch corpus (the first folder); the repository's stay as they are.
  "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$runs/artifacts/$target-" \
    "$runs/corpus/$target" "${seeds[@]}" </dev/null >"$runs/$target.log" 2>&1 || status=$?
  echo "$status" >"$runs/$target.status"
}

parallel="$(nproc)"
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
  run_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  status="$(cat "$runs/$target.status")"
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$target.log" | tail -1)"
  # The last status line of the run: "#N DONE cov: EDGES ft: FEATURES corp: ...".
  coverage="$(grep -o 'cov: [0-9]* ft: [0-9]*' "$runs/$target.log" | tail -1)"
  printf '%-18s %12s executions in %s s, %s\n' "$target" "${executions:-?}" "$seconds" \
    "${coverage:-cov: ?}"
  if [[ "$status" != 0 ]]; then
    echo "fuzz target $target failed (status $status):" >&2
    tail -n 60 "$runs/$target.log" >&2
    failed=1
  fi
done
exit "$failed"
