"""The shapes of the values that cross the ``_lorewood`` boundary.

Memory kinds and batch operations are ``Literal`` types and every record or
result dictionary is a ``TypedDict``, so an editor and mypy tell a caller which
values are valid. The type stub of ``_lorewood`` uses these names; import them
from here in your own code::

    from lorewood.types import BatchRecord, MemoryKind

    kind: MemoryKind = "decision"
    batch: list[BatchRecord] = [
        {"op": "update", "id": "pref-1", "body": "Prefers dark mode."},
        {"op": "suppress", "id": "old-note", "reason": "outdated"},
    ]

They are plain typing constructs: at run time the module accepts and returns
ordinary ``dict`` and ``str`` values.
"""

from __future__ import annotations

from typing import Any, Literal, TypedDict, get_args

__all__ = [
    "MEMORY_KINDS",
    "BATCH_OPERATIONS",
    "MemoryKind",
    "BatchOperation",
    "TraversalOrder",
    "ContentKind",
    "IdSource",
    "InvalidFiles",
    "LinkStyle",
    "LinkKind",
    "UpdateRecord",
    "SuppressRecord",
    "UnsuppressRecord",
    "MergeRecord",
    "CreateRecord",
    "DeleteRecord",
    "BatchRecord",
    "BatchPreview",
    "BatchApplied",
    "SearchResult",
    "GraphChange",
    "HybridSignals",
    "HybridSearchResult",
    "RecallBundle",
    "RecallSignals",
    "RecallHit",
    "ScanProblem",
    "RefreshReport",
    "LinkOccurrence",
    "UnresolvedLink",
]

MemoryKind = Literal[
    "preference",
    "project_fact",
    "decision",
    "task",
    "session_summary",
    "bookmark",
    "tool_failure",
]
"""The seven memory kinds; the kind is written as the node's ``type``."""

BatchOperation = Literal["update", "suppress", "unsuppress", "merge", "create", "delete"]
"""The value of ``op`` in a memory batch record."""

TraversalOrder = Literal["bfs", "dfs"]
"""Breadth-first or depth-first (case of the letters is ignored at run time)."""

ContentKind = Literal["local", "text", "external_asset"]
"""What a ``ResolvedContent`` holds."""

IdSource = Literal["auto", "frontmatter"]
"""``open_vault(ids=...)``: ids from the frontmatter, else from the path; or frontmatter only."""

InvalidFiles = Literal["skip", "fail"]
"""``open_vault(on_invalid=...)``: list unreadable files in ``problems``, or fail the open."""

LinkStyle = Literal["obsidian", "strict"]
"""``open_vault(links=...)``: resolve links as note apps do, or by exact id and file stem."""

LinkKind = Literal["wikilink", "markdown", "frontmatter"]
"""Where a link was written."""

MEMORY_KINDS: tuple[MemoryKind, ...] = get_args(MemoryKind)
BATCH_OPERATIONS: tuple[BatchOperation, ...] = get_args(BatchOperation)


# Memory batch records: every key and value is text.


class UpdateRecord(TypedDict):
    """Replace the body of node ``id``; its frontmatter stays."""

    op: Literal["update"]
    id: str
    body: str


class _SuppressRequired(TypedDict):
    op: Literal["suppress"]
    id: str


class SuppressRecord(_SuppressRequired, total=False):
    """Hide node ``id`` from searches; ``reason`` is written as ``suppressed_reason``."""

    reason: str


class UnsuppressRecord(TypedDict):
    """Undo a suppression of node ``id``."""

    op: Literal["unsuppress"]
    id: str


class MergeRecord(TypedDict):
    """Append ``source_id``'s body and links to ``target_id``, then delete the source."""

    op: Literal["merge"]
    target_id: str
    source_id: str


class _CreateRequired(TypedDict):
    op: Literal["create"]
    id: str


class CreateRecord(_CreateRequired, total=False):
    """Create node ``id`` (written to ``{id}.md``) inside the batch.

    ``kind`` (one of the memory kinds) or ``type`` (any node type) names its
    type; ``links`` is a list of ids (or its JSON text, ``'["a", "b"]'``); the
    memory fields are those of
    ``GraphIndex.create_memory_node`` (``confidence`` a number, or its decimal
    text). Only a create record takes values that are not text.
    """

    kind: MemoryKind
    type: str
    body: str
    links: list[str] | str
    project: str
    source_task: str
    source_session: str
    source_tool: str
    extraction_method: str
    confidence: float | str
    valid_from: str
    valid_until: str
    supersedes: str
    canonical_id: str


class DeleteRecord(TypedDict):
    """Delete node ``id`` and its file inside the batch."""

    op: Literal["delete"]
    id: str


BatchRecord = (
    UpdateRecord | SuppressRecord | UnsuppressRecord | MergeRecord | CreateRecord | DeleteRecord
)
"""One record of ``GraphIndex.apply_memory_batch``."""


class BatchPreview(TypedDict):
    """``apply_memory_batch(..., preview=True)``: the batch is valid; nothing was written."""

    ok: Literal[True]
    preview: Literal[True]
    operations: int


class BatchApplied(TypedDict):
    """``apply_memory_batch(...)``: every operation was applied, in order.

    ``applied`` holds one label per operation: ``update:{id}``,
    ``suppress:{id}``, ``unsuppress:{id}``, ``merge:{source}->{target}``,
    ``create:{id}``, ``delete:{id}``.
    """

    ok: Literal[True]
    preview: Literal[False]
    applied: list[str]


# Query results.


class SearchResult(TypedDict):
    """One hit of ``GraphIndex.search``."""

    id: str
    type: str
    relative_path: str
    score: int
    matched: list[str]
    summary: str
    modified_unix: int | None


class GraphChange(TypedDict):
    """One entry of ``GraphIndex.changed_since``."""

    id: str
    relative_path: str
    modified_unix: int


class HybridSignals(TypedDict):
    """The four signals of a hybrid hit, each between 0 and 1."""

    graph: float
    lexical: float
    recency: float
    semantic: float


class HybridSearchResult(TypedDict):
    """One hit of ``GraphIndex.hybrid_search``."""

    id: str
    type: str
    relative_path: str
    score: float
    signals: HybridSignals
    reasons: list[str]
    summary: str
    modified_unix: int | None
    canonical_id: str


class RecallBundle(TypedDict):
    """``GraphIndex.recall_bundle``: one node packaged for an agent."""

    id: str
    type: str
    summary: str
    body_excerpt: str
    links: list[str]
    backlinks: list[str]
    relevance_reason: str
    metadata: dict[str, Any]
    markdown: str


class RecallSignals(TypedDict):
    """The four signals of a recall hit, each between 0 and 1."""

    graph: float
    lexical: float
    recency: float
    semantic: float


class RecallHit(TypedDict):
    """One hit of ``GraphIndex.recall``."""

    id: str
    node_type: str
    relative_path: str
    score: float
    signals: RecallSignals
    reasons: list[str]
    matched_terms: list[str]
    snippet: str
    summary: str
    modified_unix: int | None
    canonical_id: str


# Notes as people keep them (open_vault).


class ScanProblem(TypedDict):
    """A file ``open_vault`` left out: its path relative to the root and why."""

    path: str
    message: str


class RefreshReport(TypedDict):
    """What ``GraphIndex.refresh`` did: ids ascending, files by path.

    ``failed`` lists the files read that could not be taken in (with
    ``open_vault``, only those not already among the problems); ``problems``
    is the index's list after the refresh (empty for ``open_index``).
    """

    added: list[str]
    changed: list[str]
    removed: list[str]
    failed: list[ScanProblem]
    problems: list[ScanProblem]


class LinkOccurrence(TypedDict):
    """One link of a note, in the order written (``GraphIndex.links``)."""

    text: str
    target: str
    kind: LinkKind
    node: str | None
    attachment: str | None


class UnresolvedLink(TypedDict):
    """A link that names no note or file (``GraphIndex.unresolved_links``)."""

    source: str
    text: str
    target: str
    kind: LinkKind
