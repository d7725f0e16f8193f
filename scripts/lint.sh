#!/usr/bin/env bash
# Checks the layout of the C++ sources (clang-format) and the Python sources
# (ruff lint and format). Prints what differs; exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t cxx < <(git ls-files '*.cc' '*.h')
clang-format --dry-run -Werror "${cxx[@]}"
mapfile -t py < <(git ls-files '*.py' '*.pyi')
.venv/bin/ruff check "${py[@]}"
.venv/bin/ruff format --check --quiet "${py[@]}"
