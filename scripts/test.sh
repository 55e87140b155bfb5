#!/usr/bin/env bash
# Installs what is missing, then configures, builds and tests every preset.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all || { echo "test: could not install the build and test packages" >&2; exit 1; }

# One display for every Windows test of the run.
[ -n "${DISPLAY:-}" ] || exec scripts/with-display.sh "$0" "$@"
# The display outlives every program of the run, so no single program needs
# to wait for Wine to go idle; the run stops Wine once at the end.
own_display=${BRISEL_PRIVATE_DISPLAY:-}
unset BRISEL_PRIVATE_DISPLAY

# bundle comes after win32 and win64: the release bundle is made from their trees.
presets=(host host-sanitize host-tsan fuzz win32 win64 win64-clang bundle)
jobs=$(nproc 2>/dev/null || echo 2)
# A test program's compile can take a gigabyte (the forwarders tests, under
# ThreadSanitizer): no more jobs than the memory free now holds, with room.
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null)
if [ -n "$available_kb" ]; then
  by_memory=$(( available_kb / (1536 * 1024) ))
  [ "$by_memory" -lt 1 ] && by_memory=1
  [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
fi
passed=0 failed=0 failures=()
for preset in "${presets[@]}"; do
  echo "=== preset $preset"
  if cmake --preset "$preset" >/dev/null &&
     cmake --build --preset "$preset" -j "$jobs" &&
     ctest --preset "$preset" -j "$jobs"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); failures+=("$preset")
  fi
done

# Wine's helper processes must not outlive the display they were started on.
if [ -n "$own_display" ]; then
  for prefix in build/win32/wine/win32 build/win64/wine/win64 build/win64-clang/wine/win64; do
    [ -d "$prefix" ] && WINEPREFIX=$PWD/$prefix /usr/lib/wine/wineserver -k 2>/dev/null
  done
fi

[ "$failed" -eq 0 ] || echo "failing presets: ${failures[*]}"
echo "presets: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
