"""Exit codes of the ``lorewood`` command (also listed in ``lorewood --help``)."""

from __future__ import annotations

from enum import IntEnum


class ExitCode(IntEnum):
    OK = 0
    # The graph refused or failed the operation: a node not found or already
    # there, a batch refused and rolled back, a file that cannot be written.
    FAILED = 1
    # A bad command line, memory kind, batch record or batch file.
    USAGE = 2
    # The graph root could not be opened (missing, a malformed file, a duplicate id).
    ROOT = 3
    # `check` found problems.
    PROBLEMS = 4
    # An optional dependency is missing; the message names the extra to install.
    MISSING_EXTRA = 5
    INTERRUPTED = 130


EXIT_CODES_HELP = """\b
Exit codes:
  0  success
  1  the graph refused or failed the operation (not found, exists, batch rolled back)
  2  bad usage: arguments, memory kind, batch record or file
  3  the graph root could not be opened
  4  `check` found problems
  5  an optional dependency is missing (the message names the extra)
"""
