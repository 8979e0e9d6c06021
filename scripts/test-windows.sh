#!/usr/bin/env bash
# The Windows build and its tests (scripts/test.sh windows): VelkCons.exe, velkfleet.exe and the
# unit test programs cross-compiled with mingw-w64; the unit tests under Wine; the end-to-end
# tests and drills of the Linux build run against VelkCons.exe under Wine, and the fleet's
# end-to-end test against velkfleet.exe, each with the Linux simulator on loopback; last the
# byte-identity check of the examples (scripts/compare-builds.sh). Each step says how long it
# took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

step() {
  local name="$1"
  shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

# Wine's prefix (its C: drive and registry) lives in the build tree. Creating it costs seconds
# once; WINEDEBUG=-all keeps Wine's own messages out of the programs' standard error, and the
# overrides stop it from offering to install Mono and Gecko.
export WINEPREFIX="$root/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start_wine() {
  # One wine server for the whole run, instead of one started (and waited for) per program.
  mkdir -p "$WINEPREFIX"
  wineserver --kill 2>/dev/null || true
  wineserver --persistent
  # Without the 32-bit Wine, wineboot complains about its 32-bit half and exits with 2; the
  # 64-bit prefix is made all the same.
  wineboot --init >"$root/build/windows/wineboot.log" 2>&1 || true
  [[ -d "$WINEPREFIX/drive_c/windows/system32" ]] || {
    cat "$root/build/windows/wineboot.log" >&2
    return 1
  }
}

step "setup" scripts/setup.sh windows
step "Linux build (the simulator and the end-to-end tests)" build default
step "Windows build" build windows
step "Wine prefix" start_wine
trap 'wineserver --kill 2>/dev/null || true' EXIT
step "unit tests under Wine" ctest --preset windows
# The drills of the simulator's own places and limits check the Linux simulator, not VelkCons.exe:
# ClientGarbageDrill starts no VelkCons, and the runs in the others are plain runs that the other
# tests make too. Under Wine they would add only many programs and sockets at once, and with them
# Wine's own failures.
simulator_drills='^e2e\.(SlowClientsDrill|IdleConnectionsDrill|ClientGarbageDrill)\.'
step "end-to-end tests against VelkCons.exe under Wine" \
  env VELKCONS_LAUNCHER=wine VELKCONS_EXE="$root/build/windows/VelkCons.exe" \
  ctest --test-dir build/default -R '^e2e\.' -E "$simulator_drills" --output-on-failure \
  --no-tests=error
step "the fleet's end-to-end test against velkfleet.exe under Wine" \
  env VELKCONS_LAUNCHER=wine VELKFLEET_EXE="$root/build/windows/velkfleet.exe" \
  ctest --test-dir build/default -R '^fleet\.FleetEndToEnd\.' --output-on-failure --no-tests=error
step "byte identity of the two builds" scripts/compare-builds.sh

# The zip a Windows user unpacks: the program beside the README, and the examples with the CR LF
# line ends of the store's files.
check_zip() {
  scripts/package.sh windows >/dev/null
  local zip
  zip=$(ls build/packages/velkcons-*-win64.zip)
  local listing
  listing=$(unzip -Z1 "$zip")
  local want
  for want in VelkCons.exe velkfleet.exe README.md COPYRIGHT.txt examples/VelkCons.ini \
    examples/plufile.txt examples/fleet/fleet.txt examples/fleet/kassa1/VelkCons.ini; do
    grep -qx "velkcons-[0-9.]*-win64/$want" <<<"$listing" || {
      echo "$zip lacks $want" >&2
      return 1
    }
  done
  if unzip -p "$zip" '*/examples/*.ini' '*/examples/*.txt' '*/examples/*.lbl' '*/examples/*.dat' |
    grep -q $'[^\r]$'; then
    echo "$zip: an example has a line without CR LF" >&2
    return 1
  fi
  echo "$zip: $(wc -l <<<"$listing") entries"
}
step "the Windows zip" check_zip
