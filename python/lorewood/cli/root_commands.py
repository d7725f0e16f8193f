"""Commands about a whole graph root: init, check, mcp."""

from __future__ import annotations

import ipaddress
import os
from collections.abc import Mapping, Sequence
from dataclasses import dataclass
from typing import Any

import _lorewood
import click

import lorewood
from lorewood.cli.common import GraphOptions, json_option, root_argument
from lorewood.cli.exit_codes import ExitCode
from lorewood.cli.output import CommandError, Output
from lorewood.extras import MissingExtra, require_extra


@click.command()
@root_argument
@json_option
def init(root: str, out: Output) -> None:
    """Make ROOT a graph root: create the directory when it is missing."""
    created = not os.path.isdir(root)
    try:
        os.makedirs(root, exist_ok=True)
    except OSError as error:
        raise CommandError(f"cannot create {root}: {error.strerror}", ExitCode.ROOT) from None
    notes = len(GraphOptions(root).open())
    if out.as_json:
        out.json({"root": root, "created": created, "nodes": notes})
    elif created:
        out.line(f"Created the graph root {root}")
    else:
        out.line(f"{root} is a graph root with {notes} notes")


def interrupted_batches(root: str) -> int:
    """Journals of memory batches that a crash interrupted (opening rolls them back)."""
    transactions = os.path.join(root, ".lorewood", "transactions")
    try:
        entries = list(os.scandir(transactions))
    except OSError:
        return 0
    return sum(
        entry.is_dir(follow_symlinks=False)
        and os.path.isfile(os.path.join(entry.path, "manifest.toml"))
        for entry in entries
    )


@dataclass
class CheckReport:
    nodes: int = 0
    problems: Sequence[Mapping[str, Any]] = ()
    unresolved: Sequence[Mapping[str, Any]] = ()


def check_strict_root(root: str) -> CheckReport:
    """Every file open_index would refuse. open_index stops at the first, so
    the root is read again with the same rules, skipping and listing each."""
    try:
        index = _lorewood.open_index(root)
        return CheckReport(len(index), (), index.unresolved_links())
    except _lorewood.LorewoodError as error:
        failure = str(error)
    try:
        listing = lorewood.open_vault(root, ids="frontmatter", default_type=None, links="strict")
    except _lorewood.LorewoodError:
        return CheckReport(problems=[{"path": None, "message": failure}])
    # A problem in a dot-folder, which the listing skips, still shows.
    problems: Sequence[Mapping[str, Any]] = listing.problems or [{"path": None, "message": failure}]
    return CheckReport(len(listing), problems, listing.unresolved_links())


def check_vault(root: str) -> CheckReport:
    try:
        index = lorewood.open_vault(root)
    except _lorewood.LorewoodError as error:
        return CheckReport(problems=[{"path": None, "message": str(error)}])
    return CheckReport(len(index), index.problems, index.unresolved_links())


@click.command()
@root_argument
@click.option("--vault", is_flag=True, help="Check the root as notes people keep (open_vault).")
@json_option
def check(root: str, vault: bool, out: Output) -> None:
    """List every problem of ROOT: each file that cannot be indexed (exit 4), and
    each link that names no note (a warning).

    Opening the root also rolls back memory batches that a crash interrupted;
    check says how many it found.
    """
    rolled_back = interrupted_batches(root)
    report = check_vault(root) if vault else check_strict_root(root)
    if out.as_json:
        out.json(
            {
                "root": root,
                "nodes": report.nodes,
                "problems": report.problems,
                "unresolved_links": report.unresolved,
                "rolled_back_batches": rolled_back,
            }
        )
    else:
        show_check_report(out, root, report, rolled_back)
    if report.problems:
        raise click.exceptions.Exit(ExitCode.PROBLEMS)


def show_check_report(out: Output, root: str, report: CheckReport, rolled_back: int) -> None:
    if rolled_back:
        out.line(f"{rolled_back} interrupted memory batches found; opening rolled them back")
    for problem in report.problems:
        out.line(problem["message"], style="red")
    for link in report.unresolved:
        out.line(f"{link['source']}: {link['text']} names no note", style="yellow")
    summary = f"{root}: {report.nodes} notes, {len(report.problems)} problems"
    out.line(f"{summary}, {len(report.unresolved)} unresolved links")


def loopback_host(value: str) -> str:
    if value == "localhost":
        return value
    try:
        if ipaddress.ip_address(value).is_loopback:
            return value
    except ValueError:
        pass
    raise click.BadParameter("the server listens on loopback addresses only (127.0.0.1, ::1)")


@click.command()
@root_argument
@click.option("--config", envvar="LOREWOOD_CONFIG", help="A lorewood.toml naming the graph root.")
@click.option("--http", is_flag=True, help="Serve streamable HTTP instead of stdio.")
@click.option("--port", default=8765, show_default=True, type=click.IntRange(1, 65535))
@click.option(
    "--host",
    default="127.0.0.1",
    show_default=True,
    callback=lambda ctx, param, value: loopback_host(value),
    help="Loopback address to listen on (with --http).",
)
@click.option("--read-only", is_flag=True, help="Offer only the tools that change nothing.")
@click.option("--vault", is_flag=True, help="Read the root as notes people keep (open_vault).")
def mcp(
    root: str, config: str | None, http: bool, port: int, host: str, read_only: bool, vault: bool
) -> None:
    """Serve ROOT to agents over the Model Context Protocol (stdio by default)."""
    try:
        require_extra("mcp")
    except MissingExtra as missing:
        raise CommandError(str(missing), ExitCode.MISSING_EXTRA) from None
    from lorewood.mcp_server import build_server

    index = GraphOptions(root, config, vault).open()
    server = build_server(index, read_only=read_only)
    if http:
        server.run("streamable-http", host=host, port=port)
    else:
        server.run()
