#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package.sh, unpacked into a scratch root
# (dpkg -x, so the machine's own packages stay as they are), the main job run with the unpacked
# programs on their installed examples, lintian without errors, and every installed manual page
# found by man and rendered without a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/package.sh >/dev/null

debs=(build/packages/velkcons_*_amd64.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "expected one Debian package" >&2; exit 1; }
deb="${debs[0]}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/velkcons-package.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"

echo "== main job with the programs of $deb"
scripts/main-job.sh --prefix "$scratch/usr"

echo "== lintian"
lintian --fail-on error "$deb"

echo "== manual pages"
pages=("$scratch"/usr/share/man/man1/*.1.gz)
for page in "${pages[@]}"; do
  name="$(basename "$page" .1.gz)"
  MANPATH="$scratch/usr/share/man" man -w "$name" >/dev/null
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  if [[ -n "$warnings" ]]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    exit 1
  fi
  echo "$name: renders without warnings"
done
