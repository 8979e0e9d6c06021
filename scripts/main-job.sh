#!/usr/bin/env bash
# The main job: the loader against the bundled scale simulator on loopback, on the sample files.
# Builds everything, starts velkscale on a free port with a fresh memory seeded with the sample
# totals, runs `VelkCons 127.0.0.1` in a scratch copy of examples/, shows what landed in the
# scale and in the files, stops the simulator and removes the scratch folder.
#
#   scripts/main-job.sh                # the programs of build/default, on examples/
#   scripts/main-job.sh --prefix DIR   # an installed tree: DIR/bin on its installed examples
#   scripts/main-job.sh --keep         # leaves the scratch folder (its path is printed)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
usage() { echo "usage: scripts/main-job.sh [--prefix DIR] [--keep]" >&2; exit 2; }
prefix="" keep=0
while (($#)); do
  case "$1" in
    --prefix) [[ -n "${2:-}" ]] || usage; prefix="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done
if [[ -n "$prefix" ]]; then
  bin="$prefix/bin"
  examples="$prefix/share/doc/velkcons/examples"
else
  scripts/setup.sh
  # A first build takes a minute or two: say so, and show the build's own progress line.
  echo "== building VelkCons and velkscale in build/default" >&2
  cmake --preset default >/dev/null
  cmake --build --preset default --target VelkCons velkscale >&2
  bin="$root/build/default"
  examples="$root/examples"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velkcons-main-job.XXXXXX")"
cp -r "$examples/." "$work/"
db="$work/velkscale.db"
if [[ -f "$work/totals.json" ]]; then "$bin/velkscale" load --db "$db" "$work/totals.json"; fi

source scripts/simulator.sh
finish() {
  stop_simulator
  if ((keep)); then echo "== the scratch folder is kept: $work" >&2; else rm -rf "$work"; fi
}
trap finish EXIT
start_simulator "$bin" "$db" "$work/velkscale"
port="$sim_port"

echo "== VelkCons 127.0.0.1 (simulator on port $port, folder $work)"
status=0
(cd "$work" && VELKSM_PORT="$port" "$bin/VelkCons" 127.0.0.1 </dev/null) || status=$?
echo "== exit status $status"

to_utf8() { iconv -f CP1251 -t UTF-8 "$1" 2>/dev/null | tr -d '\r' || cat "$1"; }
if [[ -f "$work/plureport.txt" ]]; then
  echo "== plureport.txt (the totals downloaded before command 38)"
  to_utf8 "$work/plureport.txt"
fi
echo "== the scale's memory after the run"
"$bin/velkscale" dump --compact --db "$db"
exit "$status"
