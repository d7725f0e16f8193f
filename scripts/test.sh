#!/usr/bin/env bash
# Runs every test: the C++ unit tests (ctest), the Python tests (pytest), the
# checks of the built module (stubtest, abi3audit), and the sanitizer lanes:
# the C++ tests under ASan and UBSan, the ThreadSanitizer stress, and a short
# run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/lint.sh

export PATH="$PWD/.venv/bin:$PATH"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DLOREWOOD_BUILD_TESTS=ON >/dev/null
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"

# Tests import the installed module (the package sources live under python/,
# which is not on the path).
python -m pytest tests/python

# The wheel installs and runs without the development packages.
bash scripts/check_wheel.sh
bash scripts/python_checks.sh
bash scripts/asan.sh
bash scripts/tsan.sh
bash scripts/fuzz.sh "${FUZZ_SMOKE_SECONDS:-5}"
