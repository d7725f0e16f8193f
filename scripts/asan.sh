#!/usr/bin/env bash
# The address and undefined-behaviour sanitizer lane: every C++ test once more,
# built with ASan and UBSan (toml++ compiled in with its assertions on). Any
# report fails the run. Extra arguments go to ctest (e.g. -LE slow).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOREWOOD_ASAN=ON \
  -DLOREWOOD_BUILD_TESTS=ON -DLOREWOOD_BUILD_PYTHON=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}"
ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}" \
  UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}" \
  ctest --test-dir "$build" --output-on-failure -j "${JOBS:-2}" "$@"
