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

# e2e EXPECTED_LINK EXE TESTS [NAME=VALUE...]: the end-to-end tests matching TESTS (and not
# matching $e2e_skip) against EXE under Wine, with the variables given; each run must name
# EXPECTED_LINK as its link.
e2e_skip="$simulator_drills"
e2e() {
  local expected="$1" exe="$2" tests="$3"
  shift 3
  env "$@" VELKCONS_LAUNCHER=wine VELKCONS_EXE="$exe" VELKSM_EXPECT_LINK="$expected" \
    ctest --test-dir build/default -R "$tests" -E "$e2e_skip" --output-on-failure --no-tests=error
}
exe="$root/build/windows/VelkCons.exe"
# VelkSM.dll lies beside VelkCons.exe in the build tree: by default the program creates it
# through COM under its side-by-side manifest, nothing registered.
step "end-to-end tests against VelkCons.exe under Wine, its link VelkSM.dll through COM" \
  e2e "VelkSM.dll beside the program, through COM, registration-free" "$exe" '^e2e\.'

# The other ways to the link, each on the uploads, the report, the label transfer and the
# naming of the link, which show the path; the drills need not run again.
other_links() {
  local tests='^e2e\.(LinkComponent|PluUploadTest|PluReportTest|LabelTransferTest)\.'
  local alone="$root/build/windows/alone"
  rm -rf "$alone" && mkdir -p "$alone" && cp "$exe" "$alone/"
  local dll
  dll=$(winepath -w "$root/build/windows/VelkSM.dll")
  echo "-- VelkCons.exe alone, nothing registered: the built-in link"
  e2e "built-in TVelkSM" "$alone/VelkCons.exe" "$tests"
  wine regsvr32 /s "$dll"
  echo "-- VelkCons.exe alone, VelkSM.dll registered (regsvr32)"
  e2e "VelkSM.dll through COM, registered" "$alone/VelkCons.exe" "$tests"
  echo "-- by ProgID and by CLSID"
  e2e "COM component VelkSM.TVelkSM" "$alone/VelkCons.exe" "$tests" \
    VELKSM_COMPONENT=VelkSM.TVelkSM
  e2e "COM component {5E1C0A12-7D2B-4C3E-9A41-0B6F5211C003}" "$alone/VelkCons.exe" "$tests" \
    VELKSM_COMPONENT="{5E1C0A12-7D2B-4C3E-9A41-0B6F5211C003}"
  wine regsvr32 /s /u "$dll"
  echo "-- by the path of the DLL, nothing registered"
  e2e "COM component $dll" "$alone/VelkCons.exe" "$tests" VELKSM_COMPONENT="$dll"
}
step "the other ways to the link: alone, registered, ProgID, CLSID, DLL path" other_links

# A driver of another make that knows only the names of the interface. Left out: the tests that
# place their faults by counting a scale's requests (the fault drills, the scale gone in the
# middle of pipelined rewrites). Through IDispatch there is no pipeline and the totals download
# asks once more (README, "The scale link as a component"), so that their faults hit other
# requests; they ran through the vtable above.
dispatch_only=$(winepath -w "$root/build/windows/VelkSMDispatchOnly.dll")
e2e_skip="$simulator_drills|^e2e\.(ScaleFaultDrill\.|PluUploadTest\.ScaleGoneDuringIngredientsEndsTheRunLoudly)"
step "end-to-end tests through a component that offers IDispatch alone" \
  e2e "COM component $dispatch_only, through IDispatch" "$exe" '^e2e\.' \
  VELKSM_COMPONENT="$dispatch_only"
e2e_skip="$simulator_drills"
step "the fleet's end-to-end test against velkfleet.exe under Wine" \
  env VELKCONS_LAUNCHER=wine VELKFLEET_EXE="$root/build/windows/velkfleet.exe" \
  ctest --test-dir build/default -R '^fleet\.FleetEndToEnd\.' --output-on-failure --no-tests=error
step "byte identity of the two builds" scripts/compare-builds.sh

# The script example under Wine's cscript: VelkSM.TVelkSM by its ProgID against the Linux
# simulator, seeded with the sample totals, named by a host name; and, before the DLL is
# registered, the script's word on how to register it.
script_example() (
  source scripts/simulator.sh
  local out="$root/build/windows/script-example" dll
  rm -rf "$out" && mkdir -p "$out"
  build/default/velkscale load --db "$out/scale.db" examples/totals.json
  start_simulator "$root/build/default" "$out/scale.db" "$out/velkscale"
  dll=$(winepath -w build/windows/VelkSM.dll)
  trap 'wine regsvr32 /s /u "$dll"; stop_simulator' EXIT
  # Not registered yet: the script says how to register the link.
  wine cscript //nologo "$(winepath -w examples/velksm_upload.js)" localhost "$sim_port" |
    tr -d '\r' >"$out/unregistered" || true
  grep -qF "register the scale link once" "$out/unregistered" || {
    echo "unregistered, the script example did not say how to register the link:" >&2
    cat "$out/unregistered" >&2
    return 1
  }
  wine regsvr32 /s "$dll"
  # A host name, as VelkCons takes it: the object resolves it.
  wine cscript //nologo "$(winepath -w examples/velksm_upload.js)" localhost "$sim_port" |
    tr -d '\r' >"$out/stdout"
  cat "$out/stdout"
  local plus
  plus=$(grep -c '"plu"' examples/totals.json)
  for want in "WritePLU(4711): 0" \
    "ReadPLU(4711): 0, name as written, unit price 1.20, weighed true, label format 17" \
    "PLU 1: EAN 2500001, count 18, amount 819.00, 21.12.2026" "$plus PLUs with totals"; do
    grep -qxF -- "$want" "$out/stdout" || {
      echo "the script example did not say: $want" >&2
      return 1
    }
  done
  build/default/velkscale dump --db "$out/scale.db" | grep -q 'Хлеб ржаной' || {
    echo "the script example's PLU is not in the scale" >&2
    return 1
  }
)
step "the script example under cscript" script_example

# The zip a Windows user unpacks: the program beside the README, and the examples with the CR LF
# line ends of the store's files.
check_zip() {
  scripts/package.sh windows >/dev/null
  local zip
  zip=$(ls build/packages/velkcons-*-win64.zip)
  local listing
  listing=$(unzip -Z1 "$zip")
  local want
  for want in VelkCons.exe VelkSM.dll velkfleet.exe README.md COPYRIGHT.txt examples/VelkCons.ini \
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
