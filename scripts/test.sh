#!/usr/bin/env bash
# Every test: installs what is missing, builds, and runs the whole suite.
# With "asan" as argument, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer;
# with "windows", the Windows build and its tests under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
if [[ "$preset" == windows ]]; then exec scripts/test-windows.sh; fi
scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
