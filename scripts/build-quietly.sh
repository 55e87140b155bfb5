#!/usr/bin/env bash
# Configures a preset into a build tree and builds some of its targets,
# showing the build's output only when it fails: the scripts that print a
# report keep their standard output for the report.
#
#   scripts/build-quietly.sh PRESET BUILD_DIR TARGET...
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: build-quietly.sh PRESET BUILD_DIR TARGET..." >&2; exit 2; }
cd "$(dirname "$0")/.."
preset=$1 dir=$2; shift 2

log=$(mktemp)
if { cmake --preset "$preset" -B "$dir" && cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target "$@"; } \
     >"$log" 2>&1; then
  rm -f "$log"
  exit 0
fi
cat "$log" >&2; rm -f "$log"
echo "the $preset build failed" >&2
exit 1
