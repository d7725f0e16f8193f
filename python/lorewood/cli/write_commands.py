"""Commands that change the graph: remember, forget, batch."""

from __future__ import annotations

import sys
from typing import Any, cast

import click

from lorewood.agent_memory import AgentMemory
from lorewood.cli.batch_file import BatchFileError, read_batch
from lorewood.cli.common import GraphOptions, graph_options
from lorewood.cli.exit_codes import ExitCode
from lorewood.cli.output import CommandError, Output
from lorewood.types import MEMORY_KINDS, BatchRecord


def read_text_argument(text: str) -> str:
    """The argument itself, or standard input for "-"."""
    return sys.stdin.read() if text == "-" else text


@click.command()
@click.argument("body")
@click.option("--kind", "-k", required=True, type=click.Choice(MEMORY_KINDS), help="Memory kind.")
@click.option("--id", "node_id", help="Note id (default: made from the kind and the first words).")
@click.option("--link", "links", multiple=True, help="Id of a related note (repeatable).")
@click.option("--project")
@click.option("--source-task")
@click.option("--source-session")
@click.option("--source-tool")
@click.option("--extraction-method")
@click.option("--confidence", type=float, help="0 to 1 (values outside are clamped).")
@click.option("--valid-from", help="Seconds since the epoch or RFC 3339 date-time.")
@click.option("--valid-until", help="Seconds since the epoch or RFC 3339 date-time.")
@click.option("--supersedes", help="Id of the older note this memory replaces.")
@click.option("--canonical-id", help="Id under which this memory is reported.")
@graph_options
def remember(
    body: str,
    kind: str,
    node_id: str | None,
    links: tuple[str, ...],
    graph: GraphOptions,
    out: Output,
    **fields: Any,
) -> None:
    """Store a memory note; BODY is its text ("-" reads standard input)."""
    memory = AgentMemory(graph.open())
    created = memory.remember(
        read_text_argument(body), kind, node_id=node_id, links=links, **fields
    )
    if out.as_json:
        out.json(created)
    else:
        out.line(f"Remembered {created['id']} ({created['type']}) in {created['relative_path']}")


@click.command()
@click.argument("node_id")
@click.option("--reason", help="Why it is forgotten (written as suppressed_reason).")
@click.option("--undo", is_flag=True, help="Bring a forgotten note back.")
@graph_options
def forget(node_id: str, reason: str | None, undo: bool, graph: GraphOptions, out: Output) -> None:
    """Forget a note: it leaves search and recall, but its file stays."""
    index = graph.open()
    if undo:
        index.unsuppress_node(node_id)
    else:
        index.suppress_node(node_id, reason)
    if out.as_json:
        out.json({"id": node_id, "suppressed": not undo})
    else:
        out.line(f"{'Restored' if undo else 'Forgot'} {node_id}")


@click.command()
@click.argument("file", type=click.File("r", encoding="utf-8"))
@click.option("--preview", is_flag=True, help="Only check the batch; write nothing.")
@graph_options
def batch(file: Any, preview: bool, graph: GraphOptions, out: Output) -> None:
    """Apply a file of memory operations all-or-nothing ("-" reads standard input).

    FILE holds a JSON list of records, an object with an "operations" list, or
    JSON Lines. A record is {"op": "create", "id": ..., "kind": ..., "body": ...,
    "links": [...]}, {"op": "update", "id": ..., "body": ...},
    {"op": "suppress", "id": ..., "reason": ...}, {"op": "unsuppress", "id": ...},
    {"op": "merge", "target_id": ..., "source_id": ...}, {"op": "delete", "id": ...}.
    When one operation
    fails, every note the batch touched is restored and nothing is applied.
    """
    try:
        records = read_batch(file.read())
    except BatchFileError as error:
        raise CommandError(f"{file.name}: {error}", ExitCode.USAGE) from None
    # The module checks every record; the file only guaranteed text values.
    operations = cast("list[BatchRecord]", records)
    index = graph.open()
    if preview:
        checked = index.apply_memory_batch(operations, preview=True)
        if out.as_json:
            out.json(checked)
        else:
            out.line(f"The batch is valid: {checked['operations']} operations (nothing written)")
        return
    applied = index.apply_memory_batch(operations)
    if out.as_json:
        out.json(applied)
        return
    out.line(f"Applied {len(applied['applied'])} operations")
    for label in applied["applied"]:
        out.line(f"  {label}")


COMMANDS = [remember, forget, batch]
