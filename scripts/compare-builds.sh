#!/usr/bin/env bash
# The byte-identity check of the two builds: the main job on examples/ (VelkCons against the
# simulator, seeded with the sample totals), then a Read of the label format back into the label
# files, once with the Linux VelkCons and once with VelkCons.exe under Wine, each against a fresh
# Linux simulator. The report file, the label files after the Read, the scale's memory after the
# main job, standard output and the exit statuses must be the same, byte for byte. Expects both
# builds made (scripts/test.sh windows does that).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bin="$root/build/default"
exe="$root/build/windows/VelkCons.exe"
export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wine}" WINEDEBUG="${WINEDEBUG:--all}"
source scripts/simulator.sh
trap stop_simulator EXIT

out="$(mktemp -d "${TMPDIR:-/tmp}/velkcons-builds.XXXXXX")"

# A configuration that only reads label format 17 back into the label files.
read_config=$'[LabelFormat]\r\nDoIt=Yes\r\nErrors=Stop\r\nLabelFile=Label.lbl\r\nLabelDataFile=Label.dat\r\n'

# run_build NAME COMMAND...: the main job and the Read in $out/NAME, results in $out/NAME/results.
run_build() {
  local name="$1"
  shift
  local work="$out/$name/work" results="$out/$name/results"
  mkdir -p "$work" "$results"
  cp -r examples/. "$work/"
  "$bin/velkscale" load --db "$out/$name/scale.db" "$work/totals.json"
  start_simulator "$bin" "$out/$name/scale.db" "$out/$name/velkscale"

  local status=0
  (cd "$work" && VELKSM_PORT="$sim_port" "$@" 127.0.0.1 </dev/null \
    >"$results/main.stdout" 2>"$out/$name/main.stderr") || status=$?
  echo "$status" >"$results/main.status"
  cp "$work/plureport.txt" "$results/plureport.txt"
  "$bin/velkscale" dump --db "$out/$name/scale.db" >"$results/memory.json"

  printf '%s' "$read_config" >"$work/VelkCons.ini"
  sed -i 's/^Operation=Write\r$/Operation=Read\r/' "$work/Label.lbl"
  status=0
  (cd "$work" && VELKSM_PORT="$sim_port" "$@" 127.0.0.1 </dev/null \
    >"$results/read.stdout" 2>"$out/$name/read.stderr") || status=$?
  echo "$status" >"$results/read.status"
  cp "$work/Label.lbl" "$work/Label.dat" "$results/"
  stop_simulator
}

run_build linux "$bin/VelkCons"
run_build windows wine "$exe"

differ=0
for file in main.stdout main.status plureport.txt memory.json read.stdout read.status \
  Label.lbl Label.dat; do
  if cmp -s "$out/linux/results/$file" "$out/windows/results/$file"; then
    echo "same: $file ($(wc -c <"$out/linux/results/$file") bytes)"
  else
    echo "DIFFERENT: $file" >&2
    diff <(od -c "$out/linux/results/$file") <(od -c "$out/windows/results/$file") | head -20 >&2
    differ=1
  fi
done
if ((differ)); then
  echo "the builds differ; the runs are in $out" >&2
  exit 1
fi
# Two builds that fail alike would agree too: the runs must have done their work.
results="$out/linux/results"
for check in "main.stdout:VelkCons.exe - end" "read.stdout:PrintLabel section is executing..." \
  "read.stdout:VelkCons.exe - end" "memory.json:\"label_format\"" "plureport.txt:;"; do
  grep -qF -- "${check#*:}" "$results/${check%%:*}" || {
    echo "the runs did not do their work: no \"${check#*:}\" in ${check%%:*} ($out)" >&2
    exit 1
  }
done
rm -rf "$out"
echo "Linux and Windows builds agree byte for byte"
