#!/usr/bin/env bash
# Runs a Windows program under Wine and passes its exit code through.
#
#   scripts/wine-run.sh [--prefix-root DIR] PROGRAM.exe [ARGS...]
#
# Picks the 32-bit or 64-bit loader from the program's PE header and keeps one
# Wine prefix per architecture under DIR (default: build/wine). Without a
# DISPLAY it runs on a private Xvfb (scripts/with-display.sh). Exit code 125
# means the program could not be run at all.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
prefix_root="$here/../build/wine"
if [ "${1:-}" = "--prefix-root" ]; then prefix_root=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--prefix-root DIR] PROGRAM.exe [ARGS...]" >&2; exit 2; }

fail() { echo "wine-run: $*" >&2; exit 125; }

if [ -z "${DISPLAY:-}" ]; then
  exec "$here/with-display.sh" "$0" --prefix-root "$prefix_root" "$@"
fi

program=$1; shift
[ -f "$program" ] || fail "no such program: $program"

# The PE machine field: 0x014c for i386, 0x8664 for x86-64.
pe_offset=$(od -An -t u4 -j 60 -N 4 "$program" | tr -d ' ')
machine=$(od -An -t x2 -j $((pe_offset + 4)) -N 2 "$program" | tr -d ' ')
case "$machine" in
  014c) arch=win32 loader=/usr/lib/wine/wine package=wine32:i386 ;;
  8664) arch=win64 loader=/usr/lib/wine/wine64 package=wine64 ;;
  *) fail "not a 32-bit or 64-bit Windows program: $program" ;;
esac
[ -x "$loader" ] || fail "Wine's $arch loader $loader is missing (install $package)"

export WINEARCH=$arch
export WINEPREFIX
WINEPREFIX=$(mkdir -p "$prefix_root" && cd "$prefix_root" && pwd)/$arch
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: creating a prefix must never wait for a download dialog.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}

# Creating a prefix takes seconds; parallel first runs must not race on it.
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$loader" wineboot --init >/dev/null 2>&1 || fail "could not create the Wine prefix $WINEPREFIX"
  fi
) 9>"$WINEPREFIX.lock" || exit $?

"$loader" "$program" "$@"
status=$?
# On a display of its own, Wine's helper processes must finish before it goes.
[ -n "${BRISEL_PRIVATE_DISPLAY:-}" ] && "$(dirname "$loader")/wineserver" -w 2>/dev/null
exit $status
