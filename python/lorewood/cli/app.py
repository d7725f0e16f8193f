"""The ``lorewood`` command group: every command, and how failures become
one line on stderr and an exit code."""

from __future__ import annotations

from typing import Any

import _lorewood
import click

from lorewood.cli import live_commands, read_commands, root_commands, write_commands
from lorewood.cli.exit_codes import EXIT_CODES_HELP, ExitCode
from lorewood.cli.output import CommandError


class LorewoodGroup(click.Group):
    """Turns the module's exceptions into CommandError: a graph failure exits
    with 1, a refused argument (bad kind, batch record or order) with 2."""

    def invoke(self, ctx: click.Context) -> Any:
        try:
            return super().invoke(ctx)
        except CommandError as error:
            raise error.report() from None
        except _lorewood.LorewoodError as error:
            raise CommandError(str(error), ExitCode.FAILED).report() from None
        except ValueError as error:
            raise CommandError(str(error), ExitCode.USAGE).report() from None
        except KeyboardInterrupt:
            raise click.exceptions.Exit(ExitCode.INTERRUPTED) from None

    def list_commands(self, ctx: click.Context) -> list[str]:
        return list(self.commands)  # in the order they were added, not sorted


@click.group(cls=LorewoodGroup, epilog=EXIT_CODES_HELP)
@click.version_option(package_name="lorewood")
def cli() -> None:
    """Lorewood: a knowledge graph of Markdown notes for agent memory.

    Commands about one note take the graph root with --root (or $LOREWOOD_ROOT);
    init, check and mcp take it as their argument. Every command prints JSON
    with --json.
    """


for command in [
    root_commands.init,
    root_commands.check,
    *read_commands.COMMANDS,
    *write_commands.COMMANDS,
    *live_commands.COMMANDS,
    root_commands.mcp,
]:
    cli.add_command(command)


def run(argv: list[str] | None = None) -> None:
    cli.main(args=argv, prog_name="lorewood")
