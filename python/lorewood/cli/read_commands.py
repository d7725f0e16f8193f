"""Commands that read the graph: show, list, search, recall, traverse, backlinks."""

from __future__ import annotations

from typing import Any

import click

from lorewood.agent_memory import AgentMemory
from lorewood.cli.common import TIME, GraphOptions, graph_options
from lorewood.cli.output import Output
from lorewood.types import TraversalOrder


@click.command()
@click.argument("node_id")
@click.option("--bundle", is_flag=True, help="Show the recall bundle instead of the file.")
@click.option("--reason", default="", help="With --bundle: why the note is recalled.")
@click.option(
    "--chars", default=1200, show_default=True, type=click.IntRange(0), help="Bundle excerpt size."
)
@graph_options
def show(
    node_id: str, bundle: bool, reason: str, chars: int, graph: GraphOptions, out: Output
) -> None:
    """Print one note: its file text, or with --json its fields."""
    index = graph.open()
    if bundle:
        result = index.recall_bundle(node_id, reason, chars)
        if out.as_json:
            out.json(result)
        else:
            out.markdown(result["markdown"])
        return
    node = index.read_node(node_id)
    if out.as_json:
        out.json(node.to_dict())
    else:
        out.markdown(node.to_markdown())


@click.command("list")
@click.option("--type", "node_type", help="Only notes of this type.")
@click.option("--tag", "tags", multiple=True, help="Only notes with this tag (repeatable).")
@click.option("--include-suppressed", is_flag=True, help="Also list forgotten notes.")
@graph_options
def list_notes(
    node_type: str | None,
    tags: tuple[str, ...],
    include_suppressed: bool,
    graph: GraphOptions,
    out: Output,
) -> None:
    """List the notes: id, type and file, sorted by id."""
    index = graph.open()
    hits = index.search(
        "",
        node_type=node_type,
        tags=list(tags) or None,
        include_suppressed=include_suppressed,
        limit=max(len(index), 1),
    )
    notes = sorted(
        ({"id": h["id"], "type": h["type"], "relative_path": h["relative_path"]} for h in hits),
        key=lambda note: note["id"].encode(),
    )
    if out.as_json:
        out.json(notes)
    else:
        out.table(["id", "type", "file"], [list(note.values()) for note in notes])


@click.command()
@click.argument("query")
@click.option("--type", "node_type", help="Only notes of this type.")
@click.option("--tag", "tags", multiple=True, help="Only notes with this tag (repeatable).")
@click.option("--since", type=TIME, help="Only files modified after this time.")
@click.option("--include-suppressed", is_flag=True, help="Also search forgotten notes.")
@click.option("--limit", "-n", default=20, show_default=True, type=click.IntRange(1))
@graph_options
def search(
    query: str,
    node_type: str | None,
    tags: tuple[str, ...],
    since: int | None,
    include_suppressed: bool,
    limit: int,
    graph: GraphOptions,
    out: Output,
) -> None:
    """Keyword search over ids, types, bodies, links and frontmatter, best first."""
    hits = graph.open().search(
        query,
        node_type=node_type,
        tags=list(tags) or None,
        include_suppressed=include_suppressed,
        limit=limit,
        modified_since_unix=since,
    )
    if out.as_json:
        out.json(hits)
        return
    rows = [[hit["score"], hit["id"], hit["type"], hit["summary"]] for hit in hits]
    out.table(["score", "id", "type", "summary"], rows)


@click.command()
@click.argument("query")
@click.option("--type", "node_types", multiple=True, help="Only notes of this type (repeatable).")
@click.option("--tag", "tags", multiple=True, help="Only notes with this tag (repeatable).")
@click.option("--project", help="Only memories of this project.")
@click.option("--near", "seed_ids", multiple=True, help="Favour notes linked to this id.")
@click.option("--include-superseded", is_flag=True, help="Also notes that others supersede.")
@click.option("--limit", "-n", default=10, show_default=True, type=click.IntRange(1, 50))
@graph_options
def recall(
    query: str,
    node_types: tuple[str, ...],
    tags: tuple[str, ...],
    project: str | None,
    seed_ids: tuple[str, ...],
    include_superseded: bool,
    limit: int,
    graph: GraphOptions,
    out: Output,
) -> None:
    """The memories that best answer QUERY, with why each was chosen."""
    memory = AgentMemory(graph.open())
    hits = memory.recall(
        query,
        limit=limit,
        node_types=node_types,
        tags=tags,
        project=project,
        seed_ids=seed_ids,
        include_superseded=include_superseded,
    )
    if out.as_json:
        out.json(hits)
        return
    rows = [[f"{h['score']:.3f}", h["id"], h["type"], h["text"]] for h in hits]
    out.table(["score", "id", "type", "text"], rows)


@click.command()
@click.argument("node_id")
@click.option("--depth", "-d", default=2, show_default=True, type=click.IntRange(0))
@click.option(
    "--order",
    type=click.Choice(["bfs", "dfs"], case_sensitive=False),
    default="bfs",
    show_default=True,
)
@graph_options
def traverse(
    node_id: str, depth: int, order: TraversalOrder, graph: GraphOptions, out: Output
) -> None:
    """Walk the links from NODE_ID; prints the traversal report."""
    index = graph.open()
    result = index.traverse(node_id, depth, order)
    if out.as_json:
        nodes: list[dict[str, Any]] = [
            {"id": step.id, "depth": step.depth, "path": step.path} for step in result.nodes
        ]
        out.json({"start": result.start, "order": result.order, "max_depth": depth, "nodes": nodes})
    else:
        out.markdown(result.to_markdown(index))


@click.command()
@click.argument("node_id")
@graph_options
def backlinks(node_id: str, graph: GraphOptions, out: Output) -> None:
    """The notes that link to NODE_ID."""
    ids = graph.open().backlinks(node_id)
    if out.as_json:
        out.json(ids)
    else:
        for linking in ids:
            out.line(linking)


COMMANDS = [show, list_notes, search, recall, traverse, backlinks]
