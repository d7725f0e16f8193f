#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan and UBSan, toml++ with its
# assertions) and runs each for a given time over its committed seed corpus.
#
#   bash scripts/fuzz.sh [SECONDS] [HARNESS...]     # default: 10 seconds, all
#
# New inputs are kept in build/fuzz/corpus/<harness>/ (the committed seeds are
# not changed); findings (crash-*, leak-*, timeout-*, oom-*) land in
# build/fuzz/findings/<harness>/ and make the script fail. The last line per
# harness gives the executions it ran.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
all=(node_file writer_round_trip wikilink summary config journal_manifest source_uri host_check
  snapshot_entry)
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=("${all[@]}")

cxx=${LOREWOOD_FUZZ_CXX:-clang++-19}
build=build/fuzz
# FUZZ_SKIP_BUILD=1 runs what is built (for several runs side by side).
if [ -z "${FUZZ_SKIP_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DLOREWOOD_FUZZ=ON -DLOREWOOD_BUILD_TESTS=OFF -DLOREWOOD_BUILD_PYTHON=OFF >/dev/null
  targets=()
  for name in "${harnesses[@]}"; do targets+=("fuzz_$name"); done
  cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]}"
fi

failed=0
for name in "${harnesses[@]}"; do
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  log="$build/$name.log"
  status=0
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$name" \
    >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    echo "fuzz $name: FINDING after ${runs:-?} executions (see $log and $findings)"
    tail -n 30 "$log"
    failed=1
  else
    echo "fuzz $name: ${runs:-?} executions in ${seconds}s, no finding"
  fi
done
exit "$failed"
