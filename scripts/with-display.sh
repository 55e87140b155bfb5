#!/usr/bin/env bash
# Runs a command with DISPLAY set: the caller's display if it has one, or else
# a private Xvfb that lives as long as the command.
#
#   scripts/with-display.sh COMMAND [ARGS...]
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: with-display.sh COMMAND [ARGS...]" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] && exec "$@"

command -v Xvfb >/dev/null || { echo "with-display: DISPLAY is unset and Xvfb is missing (install xvfb)" >&2; exit 125; }
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
number=$(head -n 1 "$display_file"); rm -f "$display_file"
if [ -z "$number" ]; then
  kill "$xvfb_pid" 2>/dev/null
  echo "with-display: Xvfb did not start" >&2; exit 125
fi

export DISPLAY=":$number" BRISEL_PRIVATE_DISPLAY=$xvfb_pid
"$@"
status=$?
kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null
exit $status
