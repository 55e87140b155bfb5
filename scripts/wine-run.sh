#!/usr/bin/env bash
# Runs a Windows program under Wine and passes its exit code through.
#
#   scripts/wine-run.sh [--prefix-root DIR] PROGRAM.exe [ARGS...]
#
# Picks the 32-bit or 64-bit loader from the program's PE header and keeps one
# Wine prefix per architecture under DIR (default: build/wine). Without a
# DISPLAY it runs on a private Xvfb (scripts/with-display.sh). Exit code 125
# means the program could not be run at all.
#
# A program that Wine could not start, or that ended without a result of its
# own (a crash, a kill), ends the output with lines starting "wine-run:" on
# stderr: the exit code or the signal, and what Wine said. Wine's error
# messages are kept out of the output otherwise; a WINEDEBUG of the caller's
# own is used as it is, and its messages are not held back.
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
wineserver=$(dirname "$loader")/wineserver
# Debian's Wine comes without the preloader that keeps the addresses Windows
# needs free before anything else is mapped. This kernel starts the loader's
# heap anywhere in the gigabyte above the loader, the shared user data page at
# 0x7ffe0000 included: about one start in two thousand then ends at once with
# exit code 1 ("failed to map the shared user data"). Without address space
# randomisation the heap starts right after the loader, every time.
unrandomised=(setarch "$(uname -m)" --addr-no-randomize)
"${unrandomised[@]}" true 2>/dev/null || unrandomised=()

export WINEARCH=$arch
export WINEPREFIX
WINEPREFIX=$(mkdir -p "$prefix_root" && cd "$prefix_root" && pwd)/$arch
if [ -n "${WINEDEBUG+set}" ]; then
  wine_messages=shown
else
  wine_messages=caught
  export WINEDEBUG=fixme-all
fi
# No Mono or Gecko: creating a prefix must never wait for a download dialog.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$scratch"' EXIT

# The set-up of a prefix, once, while every other run waits for it. What
# changes it changes this stamp, so that older prefixes are set up again.
setup_stamp=1
ready=$WINEPREFIX/.wine-run-ready
set_up_prefix() (
  export WINEPREFIX=$1
  "${unrandomised[@]}" "$loader" wineboot --init || exit
  # A crash ends the program at once with its exception code. Wine's debugger
  # would attach instead, and then either wait for a click in its dialog on
  # the display or end the program with its own exit code, 0 as often as not.
  "${unrandomised[@]}" "$loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d '' /f || exit
  # wineboot returns while the services it started still install devices,
  # and before the registry is on disk: the prefix is ready once its session
  # has ended. Nothing else runs in it meanwhile, all other runs wait here.
  timeout 120 "$wineserver" -w || { "$wineserver" -k; exit 1; }
  echo "$setup_stamp" >"$1/.wine-run-ready"
)
# A prefix holds a gigabyte of Wine's programs and libraries, copied in by
# wineboot, and each build tree keeps one or two. So the prefixes of one
# architecture are hard-linked copies of one prefix set up once, in which
# nothing runs. Only Wine's binaries and locale data are shared: nothing
# writes to them. Every other file, the registry first, is a copy of each
# prefix's own. Where no link can be made (another file system), a prefix is
# set up on its own.
template=$here/../build/wine-template/$arch
clone_template() {
  mkdir -p "$(dirname "$template")" 2>/dev/null || return
  (
    flock 8
    [ "$(cat "$template/.wine-run-ready" 2>/dev/null)" = "$setup_stamp" ] ||
      { rm -rf "$template" && set_up_prefix "$template"; } || exit
    rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX" &&
      cp -al "$template/." "$WINEPREFIX/" 2>/dev/null || exit
    # Where the template's server made its socket: each prefix finds its own.
    cd "$WINEPREFIX" && rm -f wineserver &&
      find . -type f -links +1 ! -iregex '.*\.\(dll\|exe\|drv\|sys\|ocx\|cpl\|acm\|ax\|tlb\|ds\|com\|vxd\|nls\|msstyles\)' -print0 |
      while IFS= read -r -d '' file; do
        cp -p "$file" "$file.own" && mv -f "$file.own" "$file" || exit
      done
  ) 8>"$template.lock"
}
(
  flock 9
  [ "$(cat "$ready" 2>/dev/null)" = "$setup_stamp" ] && exit 0
  { clone_template || { rm -rf "$WINEPREFIX" && set_up_prefix "$WINEPREFIX"; }; } </dev/null >"$scratch/setup.log" 2>&1 ||
    { cat "$scratch/setup.log" >&2; fail "could not set up the Wine prefix $WINEPREFIX"; }
) 9>"$WINEPREFIX.lock" || exit $?

# The first program of a Wine session starts the processes that serve it
# (wineserver, services, the desktop), and they inherit its stderr and hold
# it open for as long as the session lasts, far beyond the program. So stderr
# goes to a file, copied on as it grows until the program has ended: whoever
# reads this script's stderr sees it end with the program.
: >"$scratch/stderr"
"${unrandomised[@]}" "$loader" "$program" "$@" <&0 2>"$scratch/stderr" &
program_pid=$!
trap 'kill "$program_pid" 2>/dev/null' TERM INT HUP
if [ "$wine_messages" = caught ]; then
  tail -s 0.05 -n +1 -f --pid="$program_pid" "$scratch/stderr" 2>/dev/null |
    awk -v caught="$scratch/wine.log" '
      # With no debugger set up, Wine says so in two lines on every crash.
      /^[0-9a-f]+:err:seh:start_debugger / { debugger = 1; next }
      debugger && /^Read the Wine Developers Guide/ { debugger = 0; next }
      { debugger = 0 }
      # Before a thread exists Wine writes its errors without a thread id.
      /^([0-9a-f]+:)?err:/ { print >caught; next }
      /^wine: |^wine client error/ { print >caught }
      { print; fflush() }' >&2 &
else
  tail -s 0.05 -n +1 -f --pid="$program_pid" "$scratch/stderr" 2>/dev/null >&2 &
fi
relay_pid=$!
# A signal to this script ends the program; its own exit status is then the
# one to pass on.
while :; do
  wait "$program_pid"
  status=$?
  kill -0 "$program_pid" 2>/dev/null || break
done
wait "$relay_pid"

[ "$status" -eq 0 ] && exit 0
# An exit code of the program's own choosing is its result; a signal, or a
# word from Wine, says that it could not start or did not get to a result.
signal=
[ "$status" -gt 128 ] && signal=$(kill -l $((status - 128)) 2>/dev/null)
[ -z "$signal" ] && [ ! -s "$scratch/wine.log" ] && exit "$status"

# Wine passes on the low byte of the Windows status that ended a program as
# its exit code.
case "$status" in
  3) meaning="the code of abort() and of a C++ exception nothing caught" ;;
  5) meaning="the code of status 0xc0000005, an access violation" ;;
  9) meaning="the code of status 0xc0000409, a stack buffer overrun or a fast fail" ;;
  23) meaning="the code of status 0xc0000017, no memory" ;;
  29) meaning="the code of status 0xc000001d, an illegal instruction" ;;
  53) meaning="the code of status 0xc0000135, a DLL not found" ;;
  57) meaning="the code of status 0xc0000139, an entry point not found in a DLL" ;;
  66) meaning="the code of status 0xc0000142, a DLL that failed to initialise" ;;
  123) meaning="the code of status 0xc000007b, a file that is no valid program or DLL" ;;
  148) meaning="the code of status 0xc0000094, an integer division by zero" ;;
  253) meaning="the code of status 0xc00000fd, a stack overflow" ;;
  *) meaning= ;;
esac
name=$(basename "$program")
if [ -n "$meaning" ] || [ -z "$signal" ]; then
  echo "wine-run: $name exited with code $status${meaning:+, $meaning}" >&2
else
  echo "wine-run: $name was killed by signal $signal (exit status $status)" >&2
  # Not only the system's: Wine's server sends it to a program that has
  # ended, when its Unix process is still there a second later.
  [ "$signal" = KILL ] &&
    echo "wine-run: Wine kills a program that is slow to go after it has ended: the exit status is not its own" >&2
fi
if [ "$wine_messages" = caught ]; then
  if [ -s "$scratch/wine.log" ]; then
    tail -n 20 "$scratch/wine.log" | sed -e 's/^wine: //' -e 's/^/wine-run: Wine: /' >&2
  else
    echo "wine-run: Wine said nothing about it" >&2
  fi
fi
exit "$status"
