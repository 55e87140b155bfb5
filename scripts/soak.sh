#!/usr/bin/env bash
# Runs the soak test under Wine for as long as wanted: eight threads querying
# and drawing under contexts of their own while another reads the error text,
# the driver strings and the flags.
#
#   scripts/soak.sh [--time SECONDS] [--32]
#
# 64-bit by default, 32-bit with --32; SECONDS defaults to 60 (the test
# command runs it for 3). Without a DISPLAY it runs on a private Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=60
preset=win64
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --32) preset=win32; shift ;;
    --64) preset=win64; shift ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "soak: unknown argument $1" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh all >&2 || { echo "soak: could not install the build packages" >&2; exit 1; }
scripts/build-quietly.sh "$preset" "build/$preset" Brisel brisel_soak_tests || exit 1

echo "soak: $preset for ${seconds}s" >&2
BRISEL_SOAK_SECONDS=$seconds exec scripts/wine-run.sh --prefix-root "build/$preset/wine" \
    "build/$preset/brisel_soak_tests.exe"
