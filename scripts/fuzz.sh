#!/usr/bin/env bash
# Builds the fuzz preset and runs its libFuzzer targets for as long as wanted.
#
#   scripts/fuzz.sh [--time SECONDS] [TARGET...]
#
# TARGET is word_search, query, driver or driver46 (default: all, one after
# the other; driver and driver46 fuzz the driver's answers to Brisel and to
# Brisel46), each run for SECONDS (default 60) from the committed seeds in
# fuzz/corpus/ and what earlier runs of this script found, kept in
# build/fuzz/corpus/TARGET. A failing input is written to
# build/fuzz/artifacts/; replay it with the target's program, named in the
# summary, e.g.  build/fuzz/fuzz/driver/fuzz_driver build/fuzz/artifacts/crash-...
# Ends with each target's runs, executions per second and coverage.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=60
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    word_search|query|driver|driver46) targets+=("$1"); shift ;;
    *) echo "fuzz: unknown argument $1 (targets: word_search, query, driver, driver46)" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(word_search query driver driver46)

scripts/install-deps.sh fuzz || { echo "fuzz: could not install clang and libFuzzer" >&2; exit 1; }
{ cmake --preset fuzz >/dev/null && cmake --build --preset fuzz; } || { echo "fuzz: the build failed" >&2; exit 1; }

mkdir -p build/fuzz/artifacts
summary=() status=0
for target in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$target log=build/fuzz/$target.log
  case $target in
    driver*) program=build/fuzz/fuzz/driver/fuzz_$target seeds=fuzz/corpus/driver max_len=32768 ;;
    *) program=build/fuzz/fuzz/${target}_fuzzer seeds=fuzz/corpus/$target max_len=4096 ;;
  esac
  mkdir -p "$corpus"
  echo "=== $target for ${seconds}s (log: $log)"
  "$program" -max_total_time="$seconds" -max_len=$max_len -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      -dict=fuzz/extension_names.dict -artifact_prefix=build/fuzz/artifacts/ \
      "$corpus" "$seeds" >"$log" 2>&1
  result=$?
  [ $result -eq 0 ] || { status=1; tail -n 30 "$log"; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  summary+=("$target ($program): ${runs:-?} runs, ${rate:-?} executions per second, ${coverage:-cov: ?} edges, $(
    ls "$corpus" | wc -l) inputs kept$(
    [ $result -eq 0 ] || echo ', FAILED')")
done
printf '%s\n' "${summary[@]}"
exit $status
