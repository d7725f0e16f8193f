"""What a command prints: JSON for programs (``--json``), readable text for
people, errors on stderr.

Human output is styled only on a terminal; piped, it is plain lines (tables
become tab-separated rows) so that it greps and cuts well. User text never
goes through rich markup, so brackets in ids and bodies print as written.
rich is imported only when a terminal needs it, which keeps a piped command
quick to start.
"""

from __future__ import annotations

import json
import sys
from collections.abc import Iterator, Sequence
from contextlib import contextmanager
from typing import Any

import click

from lorewood.agent_memory import json_safe
from lorewood.cli.exit_codes import ExitCode


class CommandError(Exception):
    """A failure reported as one line on stderr with its exit code, no traceback."""

    def __init__(self, message: str, exit_code: ExitCode) -> None:
        super().__init__(message)
        self.exit_code = exit_code

    def report(self) -> click.exceptions.Exit:
        """Prints the message; returns the exception that ends the command."""
        click.echo(f"lorewood: error: {self}", err=True)
        return click.exceptions.Exit(self.exit_code)


class Output:
    def __init__(self, as_json: bool) -> None:
        self.as_json = as_json
        self.terminal = sys.stdout.isatty()

    def json(self, value: Any) -> None:
        click.echo(json.dumps(json_safe(value), ensure_ascii=False, indent=2))

    def line(self, text: str = "", style: str | None = None) -> None:
        if not self.terminal:
            click.echo(text)
            return
        from rich.text import Text

        terminal_console().print(Text(text, style=style or ""))

    def markdown(self, text: str) -> None:
        """A note's file text: highlighted on a terminal, verbatim otherwise."""
        if not self.terminal:
            click.echo(text, nl=not text.endswith("\n"))
            return
        from rich.syntax import Syntax

        terminal_console().print(
            Syntax(text, "markdown", word_wrap=True, background_color="default")
        )

    def table(self, columns: Sequence[str], rows: Sequence[Sequence[Any]]) -> None:
        if not self.terminal:
            for row in rows:
                click.echo("\t".join(one_line(cell) for cell in row))
            return
        from rich.table import Table
        from rich.text import Text

        table = Table(box=None, pad_edge=False, header_style="bold")
        for column in columns:
            table.add_column(column, overflow="fold")
        for row in rows:
            table.add_row(*(Text(one_line(cell)) for cell in row))
        terminal_console().print(table)


def terminal_console(stderr: bool = False) -> Any:
    from rich.console import Console

    return Console(stderr=stderr, highlight=False, soft_wrap=True, markup=False, emoji=False)


def one_line(value: Any) -> str:
    return " ".join(str(value).split())


@contextmanager
def status(message: str) -> Iterator[None]:
    """A status line on stderr while slow work runs, only when stderr is a
    terminal; it is drawn before the work starts and erased after. (A call
    into the module holds the interpreter lock throughout, so the spinner
    cannot turn while, say, a large root opens; the line still says what is
    happening.)"""
    if not sys.stderr.isatty():
        yield
        return
    from rich.live import Live
    from rich.spinner import Spinner

    with Live(
        Spinner("dots", message), console=terminal_console(stderr=True), transient=True
    ) as live:
        live.refresh()
        yield
