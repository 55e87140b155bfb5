#!/usr/bin/env bash
# Prints brisel-info's report on this machine's OpenGL driver, run under
# Wine: installs what is missing, builds the Windows preset's two libraries
# and the program, runs it. The report covers Brisel.dll and Brisel46.dll.
#
#   scripts/info.sh [--32] [--core] [--missing] [--listed] [--match TEXT] [--help]
#
# 64-bit by default, 32-bit with --32; the other arguments go to brisel-info
# (--core: the report under a core-profile context). Its exit code is
# brisel-info's: 4 if it found neither library beside it.
# Build messages go to stderr, so the report alone can be sent to a file.
# Without a DISPLAY the program runs on a private Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.."

preset=win64
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --32) preset=win32 ;;
    --64) preset=win64 ;;
    --match) args+=("$1" "${2-}"); [ $# -ge 2 ] && shift ;;  # its text is never an option here
    *) args+=("$1") ;;
  esac
  shift
done

scripts/install-deps.sh all >&2 || { echo "info: could not install the build packages" >&2; exit 1; }

echo "info: building the $preset preset" >&2
# Brisel46.dll is loaded by name from beside the program, so it is named here
# as well as being a dependency of the program's target.
scripts/build-quietly.sh "$preset" "build/$preset" Brisel Brisel46 brisel-info || exit 1

# The prefix CTest uses for this preset, so a first run here serves both.
exec scripts/wine-run.sh --prefix-root "$PWD/build/$preset/wine" "build/$preset/brisel-info.exe" ${args[@]+"${args[@]}"}
