#!/usr/bin/env bash
# Installs the Debian packages the build needs that this machine lacks (as root, with apt-get).
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev nlohmann-json3-dev libcli11-dev)
# The fuzz targets and the sanitizer runs of .ci/run want clang's runtime too.
if [[ "${VELK_WITH_FUZZ:-0}" == 1 ]]; then packages+=(clang libclang-rt-14-dev); fi
# The packages (scripts/package.sh) want dpkg-shlibdeps and file; their check wants lintian and
# man to render the pages.
if [[ "${VELK_WITH_PACKAGING:-0}" == 1 ]]; then
  packages+=(dpkg-dev file lintian man-db groff-base)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then exit 0; fi

if [[ $(id -u) -ne 0 ]]; then
  echo "missing packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" </dev/null
