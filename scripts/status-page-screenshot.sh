#!/usr/bin/env bash
# Makes docs/status-page.png, the README's picture of velkfleet's status page: the example store
# (examples/fleet/) run three times against simulated scales, then its real page photographed by
# headless Chromium. Night 1 all four scales are ok; night 2 deli's scale refuses PLU 3; night 3
# bakery's scale is gone. Needs the Linux build (build/default) and Chromium (scripts/setup.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/default"
chromium="${VELK_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
[[ -x "$chromium" ]] || { echo "no Chromium: apt-get install chromium" >&2; exit 1; }
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
cp -r "$root/examples" "$work/store"
cd "$work/store"

# serve NAME ARGS...: a simulator of its own on free loopback ports; sets ports to them.
serve() {
  local name="$1"
  shift
  "$bin/velkscale" serve --port 0 --db :memory: "$@" >"$work/$name.out" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 100); do
    mapfile -t ports < <(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/$name.out")
    ((${#ports[@]} > 0)) && return 0
    sleep 0.05
  done
  echo "velkscale $name did not start" >&2
  return 1
}
serve good --scales 4
good=("${ports[@]}")
serve refusing --fault WritePLU:3=-1
refusing=${ports[0]}
# A port that nothing listens on: the one a simulator had before it stopped.
serve gone
gone=${ports[0]}
kill "${pids[-1]}" && wait "${pids[-1]}" 2>/dev/null || true

# night KASSA1 KASSA2 DELI BAKERY: one run of the store with these ports.
night() {
  printf '# name;host;port;folder;\r\nkassa1;127.0.0.1;%s;;\r\nkassa2;127.0.0.1;%s;;\r\n' "$1" "$2" \
    >fleet/fleet.txt
  printf 'deli;127.0.0.1;%s;;\r\nbakery;127.0.0.1;%s;;\r\n' "$3" "$4" >>fleet/fleet.txt
  "$bin/velkfleet" --json results/fleet.json --status-page results/status.html fleet/fleet.txt \
    >/dev/null || true
  sleep 1 # one run a second, so that each has a time of its own
}
mkdir -p results
night "${good[0]}" "${good[1]}" "${good[2]}" "${good[3]}"
night "${good[0]}" "${good[1]}" "$refusing" "${good[3]}"
night "${good[0]}" "${good[1]}" "${good[2]}" "$gone"

sandbox=()
[[ $(id -u) -eq 0 ]] && sandbox=(--no-sandbox)
timeout 60 "$chromium" --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" "${sandbox[@]}" --hide-scrollbars --window-size=1100,640 \
  --screenshot="$root/docs/status-page.png" "file://$work/store/results/status.html" \
  2>"$work/chromium.log" || { cat "$work/chromium.log" >&2; exit 1; }
echo "docs/status-page.png: $(stat -c %s "$root/docs/status-page.png") bytes"
