#!/usr/bin/env bash
# Runs a command with DISPLAY set: the caller's display if it has one, or else
# a private Xvfb that lives as long as the command and the Wine sessions it
# started.
#
#   scripts/with-display.sh COMMAND [ARGS...]
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: with-display.sh COMMAND [ARGS...]" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] && exec "$@"

command -v Xvfb >/dev/null || { echo "with-display: DISPLAY is unset and Xvfb is missing (install xvfb)" >&2; exit 125; }
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
# A loaded machine can take seconds to start it.
for _ in $(seq 600); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
number=$(head -n 1 "$display_file"); rm -f "$display_file"
if [ -z "$number" ]; then
  kill "$xvfb_pid" 2>/dev/null
  echo "with-display: Xvfb did not start" >&2; exit 125
fi

# Every process started below carries the Xvfb's pid, so that the Wine
# servers started on this display can be found when the command is done.
export DISPLAY=":$number" BRISEL_PRIVATE_DISPLAY=$xvfb_pid
"$@"
status=$?

if ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "with-display: Xvfb on $DISPLAY ended before the command did" >&2
  [ "$status" -eq 0 ] && status=125
fi

# A Wine session's desktop and services outlive its programs by a few
# seconds, and its programs may still run for another caller that shares the
# session; without their display they would die of a lost X connection. The
# display outlives each session that started on it.
wine_sessions() {
  local environ pid exe
  for environ in $(grep -lzx "BRISEL_PRIVATE_DISPLAY=$xvfb_pid" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}; pid=${pid%/environ}
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    case "$exe" in
      */wineserver32 | */wineserver64)
        tr '\0' '\n' <"$environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p' ;;
    esac
  done | sort -u
}
wine_sessions | while IFS= read -r prefix; do
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w 2>/dev/null
done

kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null
exit $status
