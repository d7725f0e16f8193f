"""The ``lorewood`` command line (``pip install 'lorewood[cli]'``).

    lorewood search deploy --root notes
    lorewood remember "Prefers dark mode" --kind preference --json

``main`` checks the optional dependencies first, so that a missing one is
reported with the extra to install instead of a traceback.
"""

from __future__ import annotations

import sys

from lorewood.cli.exit_codes import ExitCode
from lorewood.extras import MissingExtra, require_extra


def main(argv: list[str] | None = None) -> None:
    """Runs the command line and exits with one of the codes of ExitCode."""
    try:
        require_extra("cli")
    except MissingExtra as missing:
        print(f"lorewood: {missing}", file=sys.stderr)
        sys.exit(ExitCode.MISSING_EXTRA)
    from lorewood.cli.app import run

    run(argv)
