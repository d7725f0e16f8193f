"""Commands that keep an index current: refresh, watch."""

from __future__ import annotations

import json
from collections.abc import Mapping
from typing import Any

import _lorewood
import click

from lorewood.cli.common import GraphOptions, graph_options
from lorewood.cli.exit_codes import ExitCode
from lorewood.cli.output import CommandError, Output
from lorewood.extras import MissingExtra


def describe(report: Mapping[str, Any]) -> str:
    parts = [f"{len(report[key])} {key}" for key in ("added", "changed", "removed", "failed")]
    return ", ".join(parts)


def show_report(out: Output, report: Mapping[str, Any]) -> None:
    if out.as_json:
        out.json(report)
        return
    for key in ("added", "changed", "removed"):
        for node_id in report[key]:
            out.line(f"{key:8} {node_id}")
    for failure in report["failed"]:
        out.line(failure["message"], style="red")
    out.line(describe(report))


@click.command()
@graph_options
def refresh(graph: GraphOptions, out: Output) -> None:
    """Open the graph and bring it in line with its files; print what changed
    between the open and the refresh."""
    index = graph.open()
    try:
        report = index.refresh()
    except _lorewood.LorewoodError as error:
        raise CommandError(str(error), ExitCode.ROOT) from None
    show_report(out, report)


@click.command()
@graph_options
@click.option("--debounce-ms", default=200, show_default=True, type=click.IntRange(1, 10_000))
def watch(graph: GraphOptions, out: Output, debounce_ms: int) -> None:
    """Keep the graph current while its files change, printing each change
    (one JSON object a line with --json) until interrupted."""
    from lorewood.watcher import IndexWatcher

    index = graph.open()
    try:
        watcher = IndexWatcher(index, debounce_ms=debounce_ms)
    except MissingExtra as missing:
        raise CommandError(str(missing), ExitCode.MISSING_EXTRA) from None
    try:
        for report in watcher:
            if out.as_json:
                click.echo(json.dumps(report, ensure_ascii=False))
            else:
                show_report(out, report)
    except KeyboardInterrupt:
        pass
    except _lorewood.LorewoodError as error:
        raise CommandError(str(error), ExitCode.ROOT) from None


COMMANDS = [refresh, watch]
