"""Options shared by the commands, opening the graph root, and reading times.

@click.command()
@graph_options
def show(graph: GraphOptions, out: Output, ...):
    index = graph.open()
"""

from __future__ import annotations

import functools
from collections.abc import Callable
from dataclasses import dataclass
from datetime import datetime, timezone
from typing import Any

import _lorewood
import click

import lorewood
from lorewood.cli.exit_codes import ExitCode
from lorewood.cli.output import CommandError, Output, status


@dataclass(frozen=True)
class GraphOptions:
    """Where the graph is and how to read it: a root directory (strict, or as a
    vault of notes people keep), or a configuration file naming one."""

    root: str
    config: str | None = None
    vault: bool = False

    def open(self) -> _lorewood.GraphIndex:
        """Opens the graph; a failure ends the command with ExitCode.ROOT."""
        where = self.config or self.root
        try:
            with status(f"Opening {where}…"):
                return self._open()
        except _lorewood.LorewoodError as error:
            raise CommandError(str(error), ExitCode.ROOT) from None

    def _open(self) -> _lorewood.GraphIndex:
        if self.config is not None:
            return _lorewood.load_config(self.config).open_index()
        if self.vault:
            return lorewood.open_vault(self.root)
        return _lorewood.open_index(self.root)


ROOT_HELP = "Graph root directory (default: $LOREWOOD_ROOT or the current directory)."
CONFIG_HELP = "A lorewood.toml naming the graph root (instead of --root)."
VAULT_HELP = "Read the root as notes people keep (no frontmatter needed; see open_vault)."


def json_option(command: Callable[..., Any]) -> Callable[..., Any]:
    """Adds --json and hands the command an `out: Output` instead of the flag."""

    @click.option("--json", "as_json", is_flag=True, help="Print JSON for programs.")
    @functools.wraps(command)
    def wrapper(*args: Any, as_json: bool, **kwargs: Any) -> Any:
        return command(*args, out=Output(as_json), **kwargs)

    return wrapper


def graph_options(command: Callable[..., Any]) -> Callable[..., Any]:
    """Adds --root, --config, --vault and --json; hands the command `graph` and `out`."""

    @click.option(
        "--root", "-r", envvar="LOREWOOD_ROOT", default=".", show_envvar=True, help=ROOT_HELP
    )
    @click.option("--config", envvar="LOREWOOD_CONFIG", help=CONFIG_HELP)
    @click.option("--vault", is_flag=True, help=VAULT_HELP)
    @json_option
    @functools.wraps(command)
    def wrapper(*args: Any, root: str, config: str | None, vault: bool, **kwargs: Any) -> Any:
        return command(*args, graph=GraphOptions(root, config, vault), **kwargs)

    return wrapper


def root_argument(command: Callable[..., Any]) -> Callable[..., Any]:
    """A positional ROOT (default $LOREWOOD_ROOT or "."), for commands about a whole root."""
    return click.argument("root", envvar="LOREWOOD_ROOT", default=".", required=False)(command)


def parse_time(text: str) -> int:
    """Seconds since the epoch from an integer or an ISO 8601 date or date-time
    (a time without offset counts as UTC)."""
    try:
        return int(text)
    except ValueError:
        pass
    try:
        moment = datetime.fromisoformat(text.replace("Z", "+00:00"))
    except ValueError:
        raise click.BadParameter(
            f"{text!r} is neither seconds since the epoch nor an ISO 8601 date"
        ) from None
    if moment.tzinfo is None:
        moment = moment.replace(tzinfo=timezone.utc)
    return int(moment.timestamp())


class TimeParam(click.ParamType):
    name = "TIME"

    def convert(self, value: Any, param: Any, ctx: Any) -> int:
        if isinstance(value, int):
            return value
        return parse_time(str(value))


TIME = TimeParam()
