#!/usr/bin/env bash
# The packages, built into build/packages/:
#   scripts/package.sh           a Release build of the programs alone (preset package), then
#                                CPack makes velkcons_VERSION_amd64.deb and velkcons-VERSION-Linux.tar.gz;
#   scripts/package.sh windows   VelkCons.exe and velkfleet.exe cross-compiled (preset
#                                package-windows), then velkcons-VERSION-win64.zip: the programs,
#                                README, docs, the examples (the fleet's too) with their CR LF line
#                                ends, and COPYRIGHT.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == windows ]]; then
  scripts/setup.sh windows
  cmake --preset package-windows >/dev/null
  cmake --build --preset package-windows
  rm -f build/packages/velkcons-*-win64.zip
  cpack --preset package-windows
  exit 0
fi
VELK_WITH_PACKAGING=1 scripts/setup.sh
# The distribution's hardening flags (fortify, stack protector, relro, bind-now, PIE), as a
# Debian package build would pass them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build --preset package
rm -f build/packages/velkcons[_-]*
cpack --preset package
