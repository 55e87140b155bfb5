#!/usr/bin/env bash
# Builds and runs every benchmark, then prints one Markdown table of ratios:
# the host query against GLEW and libepoxy (and the scripted driver's own
# calls), the query and the forwarders of Brisel.dll and Brisel46.dll under
# Wine, 64-bit and 32-bit, on a legacy, a 4.5 compatibility and a 4.5 core
# context, against the real driver's calls, and the instructions a forwarder
# adds to a call.
# Each ratio comes from one run of one program; the full outputs are kept in
# build/bench/.
#
#   scripts/bench.sh [--brief]     (--brief: every benchmark once, shortly)
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh bench || { echo "bench: could not install the packages it needs" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || exec scripts/with-display.sh "$0" "$@"

brief=()
[ "${1:-}" = "--brief" ] && brief=(--brief)
jobs=$(nproc 2>/dev/null || echo 2)
logs=build/bench
mkdir -p "$logs"

fail() { echo "bench: $*" >&2; exit 1; }

for preset in host win64 win32; do
  { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >"$logs/build-$preset.log" 2>&1 ||
    fail "the $preset build failed; see $logs/build-$preset.log"
done

# Data rows of a program's table, with where they were measured in front.
rows() { grep -E '^\| ' "$2" | grep -vE '^\| (host|Wine [0-9]+-bit) figure |^\|---' | sed "s/^| /| $1 | /"; }

build/host/bench/query_bench --benchmark_color=false "${brief[@]}" >"$logs/host.log" 2>&1 ||
  fail "the host benchmark failed; see $logs/host.log"
for preset in win64 win32; do
  for bench in windows_bench windows_bench46; do
    log="$logs/$preset.log"
    [ "$bench" = windows_bench46 ] && log="$logs/$preset-brisel46.log"
    scripts/wine-run.sh --prefix-root "build/$preset/wine" "build/$preset/$bench.exe" "${brief[@]}" \
      >"$log" 2>&1 || fail "the $preset $bench benchmark failed; see $log"
  done
done
# The checking mode against glad 2's --debug loader (the mode is switched on
# by the variable alone).
for preset in win64 win32; do
  log="$logs/$preset-checking.log"
  BRISEL_DEBUG=gl scripts/wine-run.sh --prefix-root "build/$preset/wine" "build/$preset/checking_bench.exe" \
    "${brief[@]}" >"$log" 2>&1 || fail "the $preset checking benchmark failed; see $log"
done

# Callgrind counts the instructions of three loops of the same code, calling
# the driver's function directly, through a filled forwarder and through an
# empty one.
callgrind_out="$logs/callgrind.out"
valgrind --tool=callgrind --callgrind-out-file="$callgrind_out" --toggle-collect='CallsThrough*' \
  build/host/bench/forwarder_instructions >"$logs/callgrind.log" 2>&1 || fail "callgrind failed; see $logs/callgrind.log"
calls=$(sed -n 's/^calls: \([0-9]*\).*/\1/p' "$logs/callgrind.log")
inclusive() {
  callgrind_annotate --inclusive=yes "$callgrind_out" 2>/dev/null |
    awk -v f="$1" '$0 ~ ":" f " " { gsub(",", "", $1); print $1; exit }'
}
direct=$(inclusive CallsThroughTheDriverPointer)
forwarded=$(inclusive CallsThroughTheForwarder)
empty=$(inclusive CallsThroughAnEmptyForwarder)
[ -n "$calls" ] && [ -n "$direct" ] && [ -n "$forwarded" ] && [ -n "$empty" ] ||
  fail "could not read callgrind's counts; see $logs/callgrind.log"
per_call() { awk -v n="$1" -v c="$calls" 'BEGIN { printf "%.2f", n / c }'; }

# The forwarder's code in each DLL, as the disassembler shows it.
forwarder_code() {
  "$1" -d --no-show-raw-insn -j .text "$2" |
    awk -v f="<$3>:" '$2 == f { getline; sub(/^[ \t]*[0-9a-f]+:[ \t]*/, ""); sub(/[ \t]+#.*/, ""); print; exit }'
}
code64=$(forwarder_code x86_64-w64-mingw32-objdump build/win64/Brisel.dll glIsBuffer)
code32=$(forwarder_code i686-w64-mingw32-objdump build/win32/Brisel.dll _glIsBuffer@4)
code46_64=$(forwarder_code x86_64-w64-mingw32-objdump build/win64/Brisel46.dll glNamedBufferSubData)
code46_32=$(forwarder_code i686-w64-mingw32-objdump build/win32/Brisel46.dll _glNamedBufferSubData@16)

# Sources without git (a tarball, a machine without it) name no commit.
if commit=$(git rev-parse --short HEAD 2>/dev/null); then
  git diff --quiet HEAD 2>/dev/null || commit="$commit, with uncommitted changes"
else
  commit=unknown
fi
cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name:[ \t]*//p' | head -n 1)

echo "## Brisel benchmarks, $(date -u +%Y-%m-%d) (commit $commit)"
echo
echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, Linux $(uname -r), $(wine --version 2>/dev/null || echo 'Wine')."
grep -h -E '^(driver:|Wine [0-9]+-bit:)' "$logs/host.log" "$logs/win64.log" "$logs/win64-brisel46.log" "$logs/win32.log" \
  "$logs/win32-brisel46.log" | sed 's/^/- /'
echo "- command: scripts/bench.sh ${brief[*]}"
echo
echo "| where | figure | measured | baseline | ratio | target |"
echo "|---|---|---|---|---|---|"
rows host "$logs/host.log"
rows "Wine 64-bit" "$logs/win64.log"
rows "Wine 64-bit" "$logs/win64-brisel46.log"
rows "Wine 32-bit" "$logs/win32.log"
rows "Wine 32-bit" "$logs/win32-brisel46.log"
rows "Wine 64-bit" "$logs/win64-checking.log"
rows "Wine 32-bit" "$logs/win32-checking.log"
echo "| host, callgrind | instructions a call, through a forwarder / the driver's pointer | $(per_call "$forwarded") | $(per_call "$direct") | +$(awk -v a="$forwarded" -v b="$direct" -v c="$calls" 'BEGIN { printf "%.2f", (a - b) / c }') a call | |"
echo "| host, callgrind | instructions a call, through an empty forwarder (jump, stub) | $(per_call "$empty") | | | |"
echo "| Brisel.dll 64-bit | glIsBuffer's forwarder, whole | \`$code64\` | | | |"
echo "| Brisel.dll 32-bit | glIsBuffer's forwarder, whole | \`$code32\` | | | |"
echo "| Brisel46.dll 64-bit | glNamedBufferSubData's forwarder, whole | \`$code46_64\` | | | |"
echo "| Brisel46.dll 32-bit | glNamedBufferSubData's forwarder, whole | \`$code46_32\` | | | |"
echo
grep -h -E '^\(medians' "$logs/win64.log" | head -n 1
grep -h -E '^\(a later query' "$logs/win64-brisel46.log" | head -n 1
grep -h -E '^\(a query after wglMakeCurrent' "$logs/win64-brisel46.log" | head -n 1
