"""Memory operations for agents, over one open graph root, with results sized
for a model's context.

The MCP server and the command line call these; they hold no protocol code.
Every call takes one lock, so concurrent requests never interleave on the
index, and every read first brings the index up to date (``_fresh_index``).

    memory = AgentMemory.open("notes")
    created = memory.remember("Prefers dark mode in every editor.", kind="preference")
    memory.recall("editor theme")   # [{"id": created["id"], "type": "preference", ...}]
"""

from __future__ import annotations

import math
import os
import re
import threading
from collections.abc import Callable, Iterator, Mapping, Sequence
from contextlib import contextmanager
from typing import Any

import _lorewood

from lorewood.types import MEMORY_KINDS, BatchRecord

DEFAULT_LIMIT = 10
MAX_LIMIT = 50
TEXT_CHARS = 300  # a hit's summary or snippet
NOTE_CHARS = 4000  # a note read whole, unless the caller asks for more
MAX_NOTE_CHARS = 20000
ID_SLUG_WORDS = 6
ID_SLUG_CHARS = 48


def clamp(value: int, low: int, high: int) -> int:
    return max(low, min(high, value))


def shorten(text: str, limit: int) -> str:
    """`text` cut to at most `limit` characters, at a word boundary when one is near."""
    if len(text) <= limit:
        return text
    cut = text[: limit - 1]
    space = cut.rfind(" ")
    if space > limit // 2:
        cut = cut[:space]
    return cut.rstrip() + "…"


def json_safe(value: Any) -> Any:
    """`value` with non-finite floats written as text, so any JSON encoder takes it."""
    if isinstance(value, float) and not math.isfinite(value):
        return str(value)
    if isinstance(value, dict):
        return {key: json_safe(item) for key, item in value.items()}
    if isinstance(value, list):
        return [json_safe(item) for item in value]
    return value


def wikilink_problem(node_id: str) -> str | None:
    """Why `node_id` cannot be written as ``[[node_id]]``, or None."""
    if node_id != node_id.strip():
        return "it starts or ends with white space"
    for bad in ("|", "#", "]]", "[[", "\n"):
        if bad in node_id:
            return f"it contains {bad!r}"
    return None


def memory_id_from_text(kind: str, body: str) -> str:
    """A readable id for a new memory: its kind and the first words of its body."""
    words = re.findall(r"[^\W_]+", body.lower())[:ID_SLUG_WORDS]
    slug = "-".join(words)[:ID_SLUG_CHARS].strip("-")
    return f"{kind}-{slug}" if slug else kind


class AgentMemory:
    """One open graph root shared by concurrent requests."""

    def __init__(self, index: _lorewood.GraphIndex) -> None:
        self._index = index
        self._lock = threading.RLock()

    @classmethod
    def open(cls, root: str, config: str | None = None) -> AgentMemory:
        if config is not None:
            return cls(_lorewood.load_config(config).open_index())
        return cls(_lorewood.open_index(root))

    @property
    def root_path(self) -> str:
        return self._index.root_path

    def _fresh_index(self) -> _lorewood.GraphIndex:
        """The index, brought up to date with the files when the module can do so."""
        refresh: Callable[[], object] | None = getattr(self._index, "refresh", None)
        if refresh is not None:
            refresh()
        return self._index

    @contextmanager
    def _locked(self) -> Iterator[_lorewood.GraphIndex]:
        with self._lock:
            yield self._fresh_index()

    # Reading.

    def recall(
        self,
        query: str,
        limit: int = DEFAULT_LIMIT,
        node_types: Sequence[str] | None = None,
        tags: Sequence[str] | None = None,
        project: str | None = None,
        seed_ids: Sequence[str] | None = None,
        include_superseded: bool = False,
    ) -> list[dict[str, Any]]:
        """The notes that best answer `query`, best first, each with a short text."""
        limit = clamp(limit, 1, MAX_LIMIT)
        types, tags, seeds = (list(v) if v else None for v in (node_types, tags, seed_ids))
        with self._locked() as index:
            recall: Callable[..., list[dict[str, Any]]] | None = getattr(index, "recall", None)
            if recall is not None:
                hits = recall(
                    query,
                    limit=limit,
                    node_types=types,
                    tags=tags,
                    project=project,
                    seed_ids=seeds,
                    include_superseded=include_superseded,
                )
            else:
                # Hybrid search pads with merely recent notes; an answer needs more.
                ranked = index.hybrid_search(
                    query,
                    limit=limit,
                    node_types=types,
                    tags=tags,
                    project=project,
                    seed_ids=seeds,
                    include_superseded=include_superseded,
                )
                hits = [dict(hit) for hit in ranked if matched(hit)]
        return [compact_ranked_hit(hit) for hit in hits]

    def search(
        self,
        query: str,
        node_type: str | None = None,
        tags: Sequence[str] | None = None,
        limit: int = DEFAULT_LIMIT,
        include_suppressed: bool = False,
    ) -> list[dict[str, Any]]:
        """Keyword search, best first."""
        with self._locked() as index:
            hits = index.search(
                query,
                node_type=node_type,
                tags=list(tags) if tags else None,
                include_suppressed=include_suppressed,
                limit=clamp(limit, 1, MAX_LIMIT),
            )
        return [
            {
                "id": hit["id"],
                "type": hit["type"],
                "score": hit["score"],
                "text": shorten(hit["summary"], TEXT_CHARS),
            }
            for hit in hits
        ]

    def read_note(self, node_id: str, max_chars: int = NOTE_CHARS) -> dict[str, Any]:
        """The note's whole file text, cut at `max_chars` characters."""
        with self._locked() as index:
            node = index.read_node(node_id)
            markdown = node.to_markdown()
        limit = clamp(max_chars, 200, MAX_NOTE_CHARS)
        return {
            "id": node.id,
            "type": node.node_type,
            "relative_path": node.relative_path,
            "markdown": markdown[:limit],
            "truncated": len(markdown) > limit,
        }

    def note_markdown(self, node_id: str) -> str:
        """The note's whole file text."""
        with self._locked() as index:
            return index.read_node(node_id).to_markdown()

    def bundle(self, node_id: str, reason: str = "", body_chars: int = 1200) -> dict[str, Any]:
        """The recall bundle of one note: summary, excerpt, links, backlinks, metadata."""
        with self._locked() as index:
            bundle = index.recall_bundle(node_id, reason, clamp(body_chars, 1, MAX_NOTE_CHARS))
        return json_safe(dict(bundle))

    def traverse(
        self, start_id: str, depth: int = 1, order: str = "bfs", limit: int = MAX_LIMIT
    ) -> dict[str, Any]:
        """The notes reached from `start_id` within `depth` links, with their types."""
        with self._locked() as index:
            result = index.traverse(start_id, clamp(depth, 0, 5), order)  # type: ignore[arg-type]
            visited = result.nodes
            kept = visited[: clamp(limit, 1, MAX_LIMIT)]
            nodes = []
            for step in kept:
                node = index.read_node(step.id)
                first_line = next((line for line in node.body.splitlines() if line.strip()), "")
                nodes.append(
                    {
                        "id": step.id,
                        "type": node.node_type,
                        "depth": step.depth,
                        "path": step.path,
                        "text": shorten(first_line.strip(), 160),
                    }
                )
        return {
            "start": result.start,
            "order": result.order,
            "max_depth": result.max_depth,
            "nodes": nodes,
            "truncated": len(visited) > len(kept),
        }

    def backlinks(self, node_id: str) -> list[str]:
        with self._locked() as index:
            return index.backlinks(node_id)

    # Writing.

    def remember(
        self,
        body: str,
        kind: str,
        node_id: str | None = None,
        links: Sequence[str] | None = None,
        **fields: Any,
    ) -> dict[str, Any]:
        """Store a new memory; without `node_id` one is made from the kind and the text."""
        with self._locked() as index:
            return self._create_memory(index, body, kind, node_id, links, fields)

    def update(self, node_id: str, body: str) -> dict[str, Any]:
        """Replace a note's body; its frontmatter stays."""
        with self._locked() as index:
            index.update_node(node_id, body)
        return {"id": node_id, "updated": True}

    def supersede(
        self,
        old_id: str,
        body: str,
        kind: str | None = None,
        node_id: str | None = None,
        **fields: Any,
    ) -> dict[str, Any]:
        """Store a memory that replaces `old_id`; the old note stays as history and
        is left out of recall. The kind and project default to the old note's."""
        with self._locked() as index:
            old = index.read_node(old_id)
            if kind is None:
                if old.node_type not in MEMORY_KINDS:
                    raise ValueError(
                        f"{old_id} has type {old.node_type!r}, not a memory kind; "
                        f"give one of: {', '.join(MEMORY_KINDS)}"
                    )
                kind = old.node_type
            project = old.to_dict().get("project")
            if fields.get("project") is None and isinstance(project, str):
                fields["project"] = project
            fields["supersedes"] = old_id
            created = self._create_memory(
                index, body, kind, node_id, fields.pop("links", None), fields
            )
        return {**created, "supersedes": old_id}

    def forget(self, node_id: str, reason: str | None = None) -> dict[str, Any]:
        """Suppress a note: it stays on disk and in links but leaves search and recall."""
        with self._locked() as index:
            index.suppress_node(node_id, reason)
        return {"id": node_id, "suppressed": True}

    def link(self, source_id: str, target_id: str, label: str | None = None) -> dict[str, Any]:
        """Add a wikilink to `target_id` at the end of `source_id`'s body."""
        problem = wikilink_problem(target_id)
        if problem:
            raise ValueError(f"cannot link to {target_id!r}: {problem}")
        with self._locked() as index:
            index.read_node(target_id)  # raises when the target does not exist
            source = index.read_node(source_id)
            if already_links(source, target_id):
                return {"source": source_id, "target": target_id, "added": False}
            line = (
                f"{label.strip()} [[{target_id}]]"
                if label and label.strip()
                else f"[[{target_id}]]"
            )
            body = source.body
            if body and not body.endswith("\n"):
                body += "\n"
            index.update_node(source_id, f"{body}\n{line}\n" if body else f"{line}\n")
        return {"source": source_id, "target": target_id, "added": True}

    def apply_batch(
        self, operations: Sequence[BatchRecord], preview: bool = False
    ) -> dict[str, Any]:
        """Apply memory edits all-or-nothing (or only check them with `preview`)."""
        with self._locked() as index:
            return dict(index.apply_memory_batch(operations, preview))

    def _create_memory(
        self,
        index: _lorewood.GraphIndex,
        body: str,
        kind: str,
        node_id: str | None,
        links: Sequence[str] | None,
        fields: dict[str, Any],
    ) -> dict[str, Any]:
        if node_id is None:
            node_id = self._unused_id(index, memory_id_from_text(kind, body))
        node = index.create_memory_node(
            node_id,
            kind,  # type: ignore[arg-type]
            body,
            links=list(links) if links else None,
            **{key: value for key, value in fields.items() if value is not None},
        )
        return {"id": node.id, "type": node.node_type, "relative_path": node.relative_path}

    @staticmethod
    def _unused_id(index: _lorewood.GraphIndex, wanted: str) -> str:
        taken = set(index.list_nodes())

        def free(candidate: str) -> bool:
            path = os.path.join(index.root_path, f"{candidate}.md")
            return candidate not in taken and not os.path.lexists(path)

        candidate, number = wanted, 2
        while not free(candidate):
            candidate, number = f"{wanted}-{number}", number + 1
        return candidate


def already_links(node: _lorewood.Node, target_id: str) -> bool:
    if target_id in node.links:
        return True
    return any(f"[[{target_id}{end}" in node.body for end in ("]]", "|", "#"))


def matched(hit: Mapping[str, Any]) -> bool:
    """Whether a ranked hit answers the query by more than its recency."""
    signals = hit["signals"]
    return any(signals[name] > 0 for name in ("lexical", "semantic", "graph"))


def compact_ranked_hit(hit: dict[str, Any]) -> dict[str, Any]:
    """A recall or hybrid search hit trimmed to what a model needs."""
    text = hit.get("snippet") or hit.get("summary") or ""
    return {
        "id": hit["id"],
        "type": hit.get("type", hit.get("node_type")),
        "score": round(float(hit["score"]), 4),
        "text": shorten(text, TEXT_CHARS),
        "reasons": list(hit.get("reasons", [])),
    }
