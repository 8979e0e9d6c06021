#!/usr/bin/env bash
# The packages: a Release build of the programs alone (preset package), then CPack makes the
# Debian package velkcons_VERSION_amd64.deb and velkcons-VERSION-Linux.tar.gz in build/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
VELK_WITH_PACKAGING=1 scripts/setup.sh
cmake --preset package >/dev/null
cmake --build --preset package
rm -f build/packages/velkcons[_-]*
cpack --preset package
