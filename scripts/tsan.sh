#!/usr/bin/env bash
# The thread sanitizer lane: builds the stress tests with ThreadSanitizer and
# runs them (index copies read on worker threads while the original changes,
# as the awaitables use them). Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOREWOOD_TSAN=ON \
  -DLOREWOOD_BUILD_TESTS=ON -DLOREWOOD_BUILD_PYTHON=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target stress_tests
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
  ctest --test-dir "$build" -R '^IndexCopies\.' --output-on-failure
