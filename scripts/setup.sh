#!/usr/bin/env bash
# Installs the Debian packages the build needs that this machine lacks (as root, with apt-get).
# With "windows" as argument, also what the Windows build wants: the mingw-w64 cross compiler,
# Wine to run its programs, GoogleTest's sources to build the tests with the cross compiler,
# and unzip to look into the Windows zip.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev nlohmann-json3-dev libcli11-dev)
# The scheduling recipes' tests check the systemd units and the Task Scheduler XML with the
# systems' own checkers (systemd-analyze, xmllint).
packages+=(systemd libxml2-utils)
# velkfleet's status page is tested in a real browser: Debian's Chromium, run headless (its
# test reports itself skipped without it). The Linux build's tests alone need it.
packages+=(chromium)
# The fuzz targets and the sanitizer runs of .ci/run want clang's runtime too.
if [[ "${VELK_WITH_FUZZ:-0}" == 1 ]]; then packages+=(clang libclang-rt-14-dev); fi
# The packages (scripts/package.sh) want dpkg-shlibdeps and file; their check wants lintian and
# man to render the pages.
if [[ "${VELK_WITH_PACKAGING:-0}" == 1 ]]; then
  packages+=(dpkg-dev file lintian man-db groff-base)
fi

# Without their recommendations: Wine's alone would bring fonts, sound and 32-bit libraries.
lean_packages=()
# widl (mingw-w64-tools) compiles the scale link's IDL; Wine's development files have the OLE IDL
# files it imports.
if [[ "${1:-}" == windows ]]; then
  lean_packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools libwine-dev wine wine64 googletest unzip)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_lean=()
for p in "${lean_packages[@]}"; do installed "$p" || missing_lean+=("$p"); done
if ((${#missing[@]} + ${#missing_lean[@]} == 0)); then exit 0; fi
missing_all=("${missing[@]}" "${missing_lean[@]}")

if [[ $(id -u) -ne 0 ]]; then
  echo "missing packages: ${missing_all[*]}" >&2
  echo "install them with: sudo apt-get install ${missing_all[*]}" >&2
  exit 1
fi
echo "installing: ${missing_all[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
if ((${#missing[@]} > 0)); then apt-get install -y -qq "${missing[@]}" </dev/null; fi
if ((${#missing_lean[@]} > 0)); then
  apt-get install -y -qq --no-install-recommends "${missing_lean[@]}" </dev/null
fi
