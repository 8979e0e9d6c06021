#!/usr/bin/env bash
# The pictures of docs/performance.md, made from the benchmarks' own output with gnuplot
# (Debian package gnuplot-nox, installed here when missing and run as root):
#   docs/link_speed.svg    each section's 10,000 records, pipelined, against the round trip, with
#                          its physical limit (the round trip and the bytes at 1 Gbit/s) drawn
#   docs/fleet_scales.svg  velkfleet's time against the number of scales, each scale behind a
#                          20 ms latency proxy and loading 10,000 PLUs
# Both come from scripts/wan_bench.sh, whose tables are printed as they are made.
#
#   scripts/plots.sh [BUILD_DIR]    # BUILD_DIR defaults to build/default (about 30 seconds)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$root/build/default}" && pwd)"
if ! command -v gnuplot >/dev/null; then
  if [[ "$(id -u)" == 0 ]]; then
    apt-get install -y gnuplot-nox >/dev/null
  else
    echo "gnuplot is missing: apt-get install gnuplot-nox" >&2
    exit 1
  fi
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

round_trips=(2 5 10 20 50 100 200)
for section in PLUData Ingredient PluReport; do
  for rtt in "${round_trips[@]}"; do echo "$section $rtt auto 10000"; done
done >"$work/rows"
"$root/scripts/wan_bench.sh" "$bin" "$work/rows" | tee "$work/sections.md"
# | section | round trip | window | records | seconds | records/s | limit | bytes | RSS |
for section in PLUData Ingredient PluReport; do
  awk -F'|' -v s=" $section " '$2 == s { print $3, $6, $8 }' "$work/sections.md" \
    >"$work/$section.dat"
done

for scales in 1 5 10 20 50; do
  "$root/scripts/wan_bench.sh" "$bin" --fleet "$scales" 20 10000 | tail -1
done | tee "$work/fleet.md"
# | N scales, K ok | 20 ms | 10000 PLUs each | S s | R PLUs/s |
awk -F'|' '{ split($2, a, " "); split($5, b, " "); print a[1], b[1] }' "$work/fleet.md" \
  >"$work/fleet.dat"

gnuplot <<EOF
set terminal svg size 720,440 dynamic font "sans,12"
set output "$root/docs/link_speed.svg"
set title "10,000 records pipelined, against the round trip (scripts/plots.sh)"
set xlabel "round trip, ms"
set ylabel "seconds"
set logscale x
set key top left
set grid
plot "$work/PLUData.dat" using 1:2 with linespoints lw 2 title "PLUData", \
     "$work/PLUData.dat" using 1:3 with lines dt 2 title "PLUData limit", \
     "$work/Ingredient.dat" using 1:2 with linespoints lw 2 title "Ingredient", \
     "$work/Ingredient.dat" using 1:3 with lines dt 2 title "Ingredient limit", \
     "$work/PluReport.dat" using 1:2 with linespoints lw 2 title "PluReport", \
     "$work/PluReport.dat" using 1:3 with lines dt 2 title "PluReport limit"
set output "$root/docs/fleet_scales.svg"
set title "velkfleet, 10,000 PLUs a scale, 20 ms round trip (scripts/plots.sh)"
set xlabel "scales"
set ylabel "seconds"
unset logscale x
plot "$work/fleet.dat" using 1:2 with linespoints lw 2 title "velkfleet -j N over N scales"
EOF
echo "wrote docs/link_speed.svg and docs/fleet_scales.svg"
