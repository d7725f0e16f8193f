"""Type stubs for the _lorewood extension module.

Every method is documented here: arguments, result and the exceptions it
raises. ``docs/api.md`` has the same reference with examples. Record and
result shapes are ``TypedDict``s and ``Literal``s from ``lorewood.types``;
they are imported (not re-exported), so the stub names exactly what the module
exports.

Errors, for every method:

- ``LorewoodError``: a failure of the graph (a node that is not found or
  already exists, a file that cannot be read, parsed or written, a refused
  batch); ``str(error)`` is the message.
- ``TypeError`` / ``OverflowError``: an argument of the wrong type or out of
  range; nothing has run.
- ``ValueError``: a memory kind outside the seven, a malformed batch record,
  a traversal order other than bfs or dfs; nothing has run.
- ``RuntimeError``: a call re-entered while a conflicting call holds the
  index ("Already borrowed"), or an awaitable called outside a running loop.
"""

import asyncio
from collections.abc import Callable, Sequence
from typing import Any, Literal, final, overload

from lorewood.types import (
    BatchApplied,
    BatchPreview,
    BatchRecord,
    ContentKind,
    GraphChange,
    HybridSearchResult,
    IdSource,
    InvalidFiles,
    LinkOccurrence,
    LinkStyle,
    MemoryKind,
    RecallBundle,
    RecallHit,
    RefreshReport,
    ScanProblem,
    SearchResult,
    TraversalOrder,
    UnresolvedLink,
)

__all__ = [
    "LorewoodError",
    "ResolvedConfig",
    "GraphIndex",
    "Node",
    "TraversalNode",
    "TraversalResult",
    "ResolvedContent",
    "NodeWithContent",
    "LakehouseReader",
    "load_config",
    "open_index",
]

class LorewoodError(Exception):
    """Every core error; ``str(error)`` is the message (its class name is PyLorewoodError)."""

@final
class ResolvedConfig:
    """A loaded configuration file (``load_config``)."""

    @property
    def root_path(self) -> str:
        """The graph root, resolved against the configuration file's directory."""
    @property
    def config_path(self) -> str:
        """The configuration path exactly as passed to ``load_config``."""
    @property
    def storage_mode(self) -> Literal["local", "lakehouse"]:
        """``"local"``: content is the node body; ``"lakehouse"``: content comes from ``source``."""
    def open_index(self) -> GraphIndex:
        """Open the graph root of this configuration (a fresh scan each call).

        Raises:
            LorewoodError: the root cannot be opened (see ``open_index``).
        """
    def open_lakehouse_reader(self) -> LakehouseReader:
        """A new reader with its own, empty content cache. Never fails."""

@final
class GraphIndex:
    """An opened graph root: every node file indexed in memory.

    Reads use the index; edits write the node file first (atomically) and
    update the index after. Files changed by other programs are seen after
    ``update_file`` for that file, ``refresh()``, or a new open.
    ``len(index)`` is the node count.
    """

    @classmethod
    def open(cls, root_path: str) -> GraphIndex:
        """Same as ``open_index(root_path)``."""
    @property
    def root_path(self) -> str:
        """The root exactly as passed to ``open``."""
    def list_nodes(self) -> list[str]:
        """Every node id, sorted by byte order."""
    def read_node(self, node_id: str) -> Node:
        """Read node ``node_id`` from its file (the file's current content).

        Raises:
            LorewoodError: ``node {id} not found``; the file cannot be read or parsed.
        """
    def __len__(self) -> int: ...
    def traverse(
        self, from_id: str, depth: int = 2, order: TraversalOrder = "bfs"
    ) -> TraversalResult:
        """Walk the links from ``from_id`` breadth-first or depth-first, up to ``depth`` hops.

        Frontmatter links and body wikilinks both count; each node is visited once.

        Raises:
            ValueError: ``order`` is not bfs or dfs (letter case is ignored).
            OverflowError: ``depth`` is negative or above 2**32 - 1.
            LorewoodError: ``node {id} not found``.
        """
    def backlinks(self, node_id: str) -> list[str]:
        """The ids of the nodes that link to ``node_id``, sorted.

        Raises:
            LorewoodError: ``node {id} not found``.
        """
    def create_node(
        self,
        node_id: str,
        node_type: str = "note",
        body: str = "",
        links: Sequence[str] | None = None,
    ) -> Node:
        """Create node ``node_id`` in the file ``{node_id}.md`` ("/" in the id makes folders).

        Raises:
            LorewoodError: the id or the file already exists (``node {id} already exists
                at {path}``); the path is refused (absolute, "..", under ``.lorewood``);
                the write fails.
        """
    def delete_node(self, node_id: str) -> None:
        """Delete node ``node_id`` and its file.

        Raises:
            LorewoodError: ``node {id} not found``; the file cannot be removed.
        """
    def merge_nodes(self, target_id: str, source_id: str) -> None:
        """Append ``source_id``'s body and links to ``target_id``, then delete the source.

        The target records the source in ``merged_from``. Not atomic across the two
        files; use ``apply_memory_batch`` with a ``merge`` record when that matters.

        Raises:
            LorewoodError: ``cannot merge a node into itself``; either id not found;
                a read, write or delete fails.
        """
    def update_file(self, path: str) -> str | None:
        """Re-index one file after another program changed, created or removed it.

        ``path`` is absolute or relative to the root; it is a file path, never a
        node id. Returns the id the file now holds, or None when the path is not
        a Markdown file (an id such as ``"alpha"`` is read as the path
        ``root/alpha``, which is not one) or the file no longer exists. To take
        in every change on disk at once, use ``refresh()``.

        Raises:
            LorewoodError: the file does not parse, or its id is held by another file.
        """
    def refresh(self) -> RefreshReport:
        """Bring the index in line with the files under the root.

        Walks the root and stats every node file; files whose size, times or
        inode changed are read again, new files are added and the entries of
        removed files dropped. Searches, links and ``changed_since`` follow. A
        file read again whose entry comes out the same (a touch, the index's own
        write) is not reported. With ``open_index`` a file that fails is listed
        in ``failed`` and its path keeps the entry it had; with ``open_vault``
        the index ends as a new open would, ``problems`` included.

        Raises:
            LorewoodError: the root no longer exists or is not a directory (the
                index is left as it was).
        """
    def refresh_files(self, paths: Sequence[str]) -> RefreshReport:
        """Do what ``refresh()`` does for these files only.

        For a caller that knows what changed (a file-system watcher): each path
        (relative to the root, or absolute under it) is stat-ed and read again
        when its size, times or inode changed, added when new, and its entry
        dropped when the file is gone or left out. Paths that are not Markdown
        update the attachments of ``open_vault``. With ``open_vault`` the files
        among ``problems`` are read again too, so the index ends as
        ``refresh()`` would when only these files changed. The report is
        ``refresh()``'s.

        Raises:
            LorewoodError: a path is not under the root, or the root no longer
                exists (the index is left as it was).
            ValueError: a path holds a NUL character.
        """
    def save_snapshot(self) -> None:
        """Write what the index holds as the snapshot of the root.

        The file is ``.lorewood/snapshot/index.bin`` under the root, replaced
        atomically. An open with ``snapshot=True`` (``open_vault``, or
        ``snapshot = true`` in the ``[index]`` table of the configuration)
        reads it, checks every file against it as ``refresh`` does and reads
        only what changed; a snapshot it cannot trust is ignored.

        Raises:
            LorewoodError: the snapshot cannot be written (the index is unchanged).
        """
    def update_node(self, node_id: str, body: str) -> None:
        """Replace the body of ``node_id``; its frontmatter stays as the file holds it.

        Raises:
            LorewoodError: ``node {id} not found``; the read or write fails.
        """
    def suppress_node(self, node_id: str, reason: str | None = None) -> None:
        """Hide ``node_id`` from searches (``suppressed: true``, optional ``suppressed_reason``).

        The node stays indexed, linked and readable.

        Raises:
            LorewoodError: ``node {id} not found``; the read or write fails.
        """
    def unsuppress_node(self, node_id: str) -> None:
        """Undo ``suppress_node`` (removes ``suppressed`` and ``suppressed_reason``).

        Raises:
            LorewoodError: ``node {id} not found``; the read or write fails.
        """
    def search(
        self,
        query: str = "",
        node_type: str | None = None,
        tags: Sequence[str] | None = None,
        include_suppressed: bool = False,
        limit: int = 50,
        modified_since_unix: int | None = None,
    ) -> list[SearchResult]:
        """Keyword search over ids, types, bodies, links and frontmatter, best first.

        An empty ``query`` matches every node (score 1, matched ``["all"]``). Filters:
        ``node_type`` (exact), ``tags`` (all must be present, ASCII case ignored),
        suppressed nodes left out unless ``include_suppressed``, only files modified
        after ``modified_since_unix``. ``limit`` 0 means 50.

        Raises:
            TypeError, OverflowError: an argument of the wrong type or range.
        """
    def changed_since(self, since_unix: int) -> list[GraphChange]:
        """Nodes whose file was modified after ``since_unix`` (seconds), newest first."""
    def hybrid_search(
        self,
        query: str = "",
        node_types: Sequence[str] | None = None,
        tags: Sequence[str] | None = None,
        project: str | None = None,
        seed_ids: Sequence[str] | None = None,
        semantic_scores: dict[str, float] | None = None,
        include_suppressed: bool = False,
        include_superseded: bool = False,
        limit: int = 20,
        as_of_unix: int | None = None,
        recency_half_life_days: float = 30.0,
    ) -> list[HybridSearchResult]:
        """Rank nodes by keyword match, caller-supplied semantic scores, link closeness
        to ``seed_ids`` and recency, each hit explained by its signals and reasons.

        Nodes outside their ``valid_from``/``valid_until`` window at ``as_of_unix``
        (default now) and nodes named by another node's ``supersedes`` are left out
        unless ``include_superseded``. With no query, no seeds and no semantic scores
        the result is empty.
        """
    def read_node_with_content(self, reader: LakehouseReader, node_id: str) -> NodeWithContent:
        """Same as ``reader.read_node(self, node_id)``."""
    def recall_bundle(self, node_id: str, reason: str = "", body_chars: int = 1200) -> RecallBundle:
        """Package one node for an agent: summary, the first ``body_chars`` characters of
        its body, links, backlinks, frontmatter metadata and a Markdown rendering.

        Raises:
            LorewoodError: ``node {id} not found``; the file cannot be read or parsed.
        """
    def create_memory_node(
        self,
        node_id: str,
        kind: MemoryKind,
        body: str = "",
        links: Sequence[str] | None = None,
        project: str | None = None,
        source_task: str | None = None,
        source_session: str | None = None,
        source_tool: str | None = None,
        extraction_method: str | None = None,
        confidence: float | None = None,
        valid_from: str | None = None,
        valid_until: str | None = None,
        supersedes: str | None = None,
        canonical_id: str | None = None,
    ) -> Node:
        """Create a typed memory in ``{node_id}.md``; ``kind`` becomes its ``type``.

        The optional fields are written to the frontmatter under their own names
        (blank text is left out): provenance (``project``, ``source_task``,
        ``source_session``, ``source_tool``, ``extraction_method``), ``confidence``
        (clamped to 0..1), the validity window ``valid_from``/``valid_until`` (seconds
        since the epoch or RFC 3339, e.g. ``2026-01-05T00:00:00Z``), ``supersedes``
        (the id of the older node this one replaces: hybrid search then hides the
        older one) and ``canonical_id`` (the id under which hits are reported).

        Raises:
            ValueError: ``unsupported memory kind: {kind}``; nothing is written.
            LorewoodError: the id or file already exists; the path is refused; the
                write fails.
        """
    @overload
    def apply_memory_batch(
        self, operations: Sequence[BatchRecord], preview: Literal[False] = False
    ) -> BatchApplied:
        """Apply memory edits all-or-nothing under an on-disk journal.

        Every record is checked against the index before any file is touched; the
        touched nodes are backed up; the operations run in order. When one fails,
        every touched file is restored and the error is raised; after a crash the
        next open restores them. ``preview=True`` only validates and writes nothing.

        Raises:
            ValueError: a record that does not parse (unknown ``op``, missing key).
            TypeError: a record that is not a dict of str to str.
            LorewoodError: a refused batch (``node {id} not found``, ``cannot merge a
                node into itself``, ...) or the failing operation's error after the
                rollback.
        """
    @overload
    def apply_memory_batch(
        self, operations: Sequence[BatchRecord], preview: Literal[True]
    ) -> BatchPreview: ...
    @overload
    def apply_memory_batch(
        self, operations: Sequence[BatchRecord], preview: bool = False
    ) -> BatchApplied | BatchPreview: ...
    def traverse_async(
        self, from_id: str, depth: int = 2, order: TraversalOrder = "bfs"
    ) -> asyncio.Future[TraversalResult]:
        """``traverse`` on a worker thread over a copy of the index taken now.

        Raises:
            RuntimeError: no running event loop in this thread.
            ValueError: a bad ``order`` (at the call, before anything is awaited).
        """
    def read_node_async(self, node_id: str) -> asyncio.Future[Node]:
        """``read_node`` on a worker thread; the await raises ``LorewoodError`` on failure.

        Raises:
            RuntimeError: no running event loop in this thread.
        """
    @classmethod
    def open_vault(
        cls,
        root_path: str,
        ids: IdSource = "auto",
        default_type: str | None = "note",
        on_invalid: InvalidFiles = "skip",
        links: LinkStyle = "obsidian",
        exclude: Sequence[str] | None = None,
        language: str = "english",
        snapshot: bool = False,
    ) -> GraphIndex:
        """Open a folder of notes as people keep them; use ``lorewood.open_vault``.

        Raises:
            ValueError: an option value outside its choices.
            LorewoodError: the root is not a directory; with ``on_invalid="fail"``,
                the first file that cannot be read or parsed.
        """
    @property
    def problems(self) -> list[ScanProblem]:
        """The files ``open_vault`` left out, with why (empty for ``open_index``)."""
    def links(self, node_id: str) -> list[LinkOccurrence]:
        """Every link of ``node_id`` in the order written: its text, target, kind
        (wikilink, markdown, frontmatter) and the note or attachment it names.

        Raises:
            LorewoodError: ``node {id} not found``.
        """
    def unresolved_links(self) -> list[UnresolvedLink]:
        """Every link of the graph that names no note or attachment."""
    def recall(
        self,
        query: str,
        limit: int = 10,
        node_types: Sequence[str] | None = None,
        tags: Sequence[str] | None = None,
        project: str | None = None,
        seed_ids: Sequence[str] | None = None,
        query_vector: Sequence[float] | None = None,
        vector_model: str | None = None,
        semantic_scores: dict[str, float] | None = None,
        as_of_unix: int | None = None,
        include_suppressed: bool = False,
        include_superseded: bool = False,
    ) -> list[RecallHit]:
        """The nodes that answer a question in plain language, best first.

        The question's words are normalised, stemmed and ranked (BM25F) against
        each node's title, tags, body, frontmatter strings and link texts; a
        question equal to a node's title or id ranks it first. ``query_vector``
        is compared with the vectors stored for ``vector_model`` (see
        ``set_vectors``, ``embed``); ``semantic_scores`` gives similarities
        computed elsewhere; ``seed_ids`` adds closeness in the link graph;
        recency breaks near ties. Filters as in ``hybrid_search``, except that a
        plain date (``2026-01-05``) in ``valid_from``/``valid_until`` counts from
        midnight UTC. A node matching neither words, vector, scores nor graph is
        not returned. ``limit`` 0 means 10.

        Raises:
            ValueError: ``query_vector`` without ``vector_model``.
            LorewoodError: a query vector of another length than the model's.
        """
    def set_vectors(self, model: str, vectors: dict[str, Sequence[float]]) -> None:
        """Store a vector per node id for the embedding model ``model``.

        All vectors of a model have one length. A vector belongs to the node's
        current title and body: once they change, recall ignores it. Vectors are
        kept under ``.lorewood/vectors/`` and read again by later opens.

        Raises:
            LorewoodError: ``node {id} not found``; a vector of another length
                than the model's, or not finite. Nothing is stored then.
        """
    def embed(
        self,
        embed: Callable[[list[str]], Sequence[Sequence[float]]],
        model: str,
        batch_size: int = 64,
    ) -> int:
        """Compute and store the vectors ``model`` lacks; return how many were stored.

        Calls ``embed(texts)`` with up to ``batch_size`` texts (a node's title and
        body) for every node whose current text has no vector for ``model``.
        If ``embed`` raises, the vectors of the earlier batches are stored and
        the exception propagates.

        Raises:
            ValueError: ``batch_size`` 0, or ``embed`` returned another number of
                vectors than texts.
            LorewoodError: as ``set_vectors``.
        """

@final
class Node:
    """A snapshot of one node; it does not follow later changes."""

    @property
    def id(self) -> str: ...
    @property
    def node_type(self) -> str:
        """The frontmatter ``type``."""
    @property
    def source(self) -> str | None:
        """The frontmatter ``source`` (external content locator), or None."""
    @property
    def links(self) -> list[str]:
        """The frontmatter ``links`` (body wikilinks are not included)."""
    @property
    def body(self) -> str:
        """The Markdown after the frontmatter."""
    @property
    def relative_path(self) -> str:
        """The file's path relative to the graph root."""
    def to_dict(self) -> dict[str, Any]:
        """``id``, ``type``, ``source`` (when set), ``links``, every other frontmatter key
        in key order, ``body``, ``relative_path``."""
    def to_markdown(self) -> str:
        """The complete file text: frontmatter block, then the body.

        Raises:
            LorewoodError: the frontmatter cannot be written.
        """

@final
class TraversalNode:
    """One visited node of a traversal."""

    @property
    def id(self) -> str: ...
    @property
    def depth(self) -> int:
        """Hops from the start node (0 for the start)."""
    @property
    def path(self) -> list[str]:
        """The ids from the start node to this one."""

@final
class TraversalResult:
    """The nodes a traversal visited, in visiting order."""

    @property
    def start(self) -> str: ...
    @property
    def order(self) -> TraversalOrder: ...
    @property
    def max_depth(self) -> int: ...
    @property
    def nodes(self) -> list[TraversalNode]: ...
    def to_markdown(self, index: GraphIndex) -> str:
        """A Markdown report of the traversal, each node with its type and summary
        as ``index`` holds them now."""

@final
class ResolvedContent:
    """Content returned when reading a node in Python."""

    @property
    def kind(self) -> ContentKind: ...
    @property
    def body(self) -> str | None: ...
    @property
    def uri(self) -> str | None: ...
    @property
    def format(self) -> str | None: ...
    @property
    def size_bytes(self) -> int | None: ...
    @property
    def parquet_magic_valid(self) -> bool | None: ...
    @property
    def snippet(self) -> str | None: ...
    def to_markdown(self) -> str: ...

@final
class NodeWithContent:
    """A graph node paired with its resolved external content."""

    @property
    def node(self) -> Node: ...
    @property
    def content(self) -> ResolvedContent: ...

@final
class LakehouseReader:
    """Reads node content according to the configured storage mode."""

    def read_node(self, index: GraphIndex, node_id: str) -> NodeWithContent:
        """Read a node and resolve its content (cached per URI).

        Raises:
            LorewoodError: node not found; the content cannot be resolved; the scheme
                or host is refused.
        """
    def read_node_async(self, index: GraphIndex, node_id: str) -> asyncio.Future[NodeWithContent]:
        """``read_node`` on a worker thread."""
    def cache_len(self) -> int: ...
    def cache_bytes(self) -> int: ...

def load_config(path: str) -> ResolvedConfig:
    """Read and validate a TOML configuration file; the graph root is not opened.

    Raises:
        LorewoodError: ``failed to read config at ...``, ``failed to parse config at
            ...``, ``config validation failed: ...``.
    """

def open_index(root_path: str) -> GraphIndex:
    """Open a graph root: roll back interrupted memory batches, then index every ``.md`` file.

    Raises:
        LorewoodError: the root is not a directory; a file cannot be read or parsed;
            two files declare the same id (``duplicate node id ...``).
    """
