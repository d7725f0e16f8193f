#!/usr/bin/env bash
# Checks of the installed extension module: its type stub against the module
# (mypy's stubtest) and its use of the stable ABI (abi3audit, 3.10 and later).
set -euo pipefail
cd "$(dirname "$0")/.."
python=.venv/bin/python
"$python" -m mypy.stubtest _lorewood
module=$("$python" -c 'import _lorewood; print(_lorewood.__file__)')
.venv/bin/abi3audit --strict --assume-minimum-abi3 3.10 --summary "$module"
