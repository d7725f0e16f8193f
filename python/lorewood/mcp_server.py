"""A Model Context Protocol server over one graph root (``pip install 'lorewood[mcp]'``).

    lorewood mcp notes            # stdio, for an agent runtime to start
    lorewood mcp notes --http     # streamable HTTP on 127.0.0.1:8765/mcp

Tools recall, search, read, remember, update, supersede, forget, link,
traverse and batch-edit notes; every note is also the resource
``lorewood://node/{id}`` (its Markdown file). The tools call AgentMemory,
which serialises requests on the index and keeps results small.
"""

import functools
from typing import Annotated, Any, Literal

import _lorewood
from mcp.server.mcpserver import MCPServer
from mcp.server.mcpserver.exceptions import ResourceError, ToolError
from mcp_types import ToolAnnotations
from pydantic import BaseModel, ConfigDict, Field

from lorewood.agent_memory import DEFAULT_LIMIT, MAX_LIMIT, NOTE_CHARS, AgentMemory

MemoryKindName = Literal[
    "preference",
    "project_fact",
    "decision",
    "task",
    "session_summary",
    "bookmark",
    "tool_failure",
]

INSTRUCTIONS = """\
Long-term memory kept as a graph of Markdown notes that people also read and edit.
Before answering from memory, call `recall` with the question. Store durable facts,
preferences, decisions and tasks with `remember` (one idea per note, written so it
stands alone). When a memory is outdated, `supersede` it with the corrected one;
`forget` only what is wrong or unwanted. Use `batch` to apply several edits
all-or-nothing. Read a whole note with `read_note` or the resource lorewood://node/{id}.
"""

READ_ONLY = ToolAnnotations(read_only_hint=True, open_world_hint=False)
WRITES = ToolAnnotations(read_only_hint=False, destructive_hint=False, open_world_hint=False)
REMOVES = ToolAnnotations(read_only_hint=False, destructive_hint=True, open_world_hint=False)

NodeId = Annotated[str, Field(description="A note id, e.g. 'pref-dark-mode'.")]
Limit = Annotated[int, Field(ge=1, le=MAX_LIMIT, description="Most results to return.")]
Ids = Annotated[list[str] | None, Field(description="Note ids.")]
Kind = Annotated[MemoryKindName, Field(description="What kind of memory this is.")]


class _Record(BaseModel):
    model_config = ConfigDict(extra="forbid")


class UpdateOp(_Record):
    op: Literal["update"]
    id: str
    body: str = Field(description="The new body; the frontmatter stays.")


class SuppressOp(_Record):
    op: Literal["suppress"]
    id: str
    reason: str | None = None


class UnsuppressOp(_Record):
    op: Literal["unsuppress"]
    id: str


class MergeOp(_Record):
    op: Literal["merge"]
    target_id: str = Field(description="The note that stays and receives the body.")
    source_id: str = Field(description="The note merged away (deleted).")


class CreateOp(_Record):
    op: Literal["create"]
    id: str = Field(description="The new note's id; the batch fails if it exists.")
    kind: MemoryKindName | None = Field(default=None, description="A memory kind, or give type.")
    type: str | None = Field(default=None, description="Any note type, when kind is not given.")
    body: str | None = None
    links: list[str] | None = Field(default=None, description="Ids the note links to.")
    project: str | None = None
    confidence: float | None = Field(default=None, description="From 0 to 1.")
    valid_from: str | None = Field(default=None, description="ISO 8601 date or time.")
    valid_until: str | None = Field(default=None, description="ISO 8601 date or time.")
    supersedes: str | None = Field(default=None, description="The id this memory replaces.")


class DeleteOp(_Record):
    op: Literal["delete"]
    id: str


BatchOp = Annotated[
    UpdateOp | SuppressOp | UnsuppressOp | MergeOp | CreateOp | DeleteOp,
    Field(discriminator="op"),
]


def batch_records(operations: list[BatchOp]) -> list[dict[str, Any]]:
    return [op.model_dump(exclude_none=True) for op in operations]


class LorewoodTools:
    """The tools an agent calls; each method's docstring is its description and
    its annotated parameters are its JSON schema."""

    def __init__(self, memory: AgentMemory) -> None:
        self.memory = memory

    def recall(
        self,
        query: Annotated[str, Field(description="The question or topic, in plain words.")],
        limit: Limit = DEFAULT_LIMIT,
        types: Annotated[list[str] | None, Field(description="Only these note types.")] = None,
        tags: Annotated[
            list[str] | None, Field(description="Only notes with all these tags.")
        ] = None,
        project: Annotated[str | None, Field(description="Only memories of this project.")] = None,
        near: Annotated[Ids, Field(description="Favour notes linked to these ids.")] = None,
        include_superseded: bool = False,
    ) -> list[dict[str, Any]]:
        """Find the memories that best answer a question, best first, each with a short
        text and the reasons it was chosen. Superseded and forgotten notes are left out."""
        return self.memory.recall(query, limit, types, tags, project, near, include_superseded)

    def search(
        self,
        query: Annotated[str, Field(description="Words that must appear in the note.")],
        type: Annotated[str | None, Field(description="Only notes of this type.")] = None,
        tags: Annotated[
            list[str] | None, Field(description="Only notes with all these tags.")
        ] = None,
        limit: Limit = DEFAULT_LIMIT,
    ) -> list[dict[str, Any]]:
        """Keyword search over ids, types, bodies, links and frontmatter, best first."""
        return self.memory.search(query, type, tags, limit)

    def read_note(
        self,
        id: NodeId,
        max_chars: Annotated[int, Field(ge=200, le=20000)] = NOTE_CHARS,
    ) -> dict[str, Any]:
        """Read a note's whole Markdown file (frontmatter and body), cut at max_chars."""
        return self.memory.read_note(id, max_chars)

    def recall_bundle(
        self,
        id: NodeId,
        reason: Annotated[str, Field(description="Why the note is recalled.")] = "",
        body_chars: Annotated[int, Field(ge=1, le=20000)] = 1200,
    ) -> dict[str, Any]:
        """A note packaged for context: summary, body excerpt, links, backlinks,
        metadata, and a compact Markdown rendering of all of it."""
        return self.memory.bundle(id, reason, body_chars)

    def traverse(
        self,
        start_id: NodeId,
        depth: Annotated[int, Field(ge=0, le=5, description="Links to follow.")] = 1,
        order: Literal["bfs", "dfs"] = "bfs",
        limit: Limit = MAX_LIMIT,
    ) -> dict[str, Any]:
        """The notes reached from start_id by following links, with their types and
        first lines."""
        return self.memory.traverse(start_id, depth, order, limit)

    def remember(
        self,
        body: Annotated[str, Field(description="The memory, written to stand alone.")],
        kind: Kind,
        id: Annotated[
            str | None, Field(description="Note id (default: made from the text).")
        ] = None,
        links: Annotated[Ids, Field(description="Ids of related notes.")] = None,
        project: str | None = None,
        source_task: str | None = None,
        source_session: str | None = None,
        source_tool: str | None = None,
        extraction_method: str | None = None,
        confidence: Annotated[float | None, Field(ge=0, le=1)] = None,
        valid_from: Annotated[str | None, Field(description="RFC 3339 date-time.")] = None,
        valid_until: Annotated[str | None, Field(description="RFC 3339 date-time.")] = None,
    ) -> dict[str, Any]:
        """Store a new memory note; returns its id."""
        return self.memory.remember(
            body,
            kind,
            node_id=id,
            links=links,
            project=project,
            source_task=source_task,
            source_session=source_session,
            source_tool=source_tool,
            extraction_method=extraction_method,
            confidence=confidence,
            valid_from=valid_from,
            valid_until=valid_until,
        )

    def update_note(
        self, id: NodeId, body: Annotated[str, Field(description="The new body.")]
    ) -> dict[str, Any]:
        """Replace a note's body; its frontmatter (type, links, metadata) stays."""
        return self.memory.update(id, body)

    def supersede(
        self,
        old_id: NodeId,
        body: Annotated[str, Field(description="The corrected memory.")],
        kind: Annotated[
            MemoryKindName | None, Field(description="Default: the old note's.")
        ] = None,
        id: Annotated[str | None, Field(description="Id of the new note.")] = None,
    ) -> dict[str, Any]:
        """Store a memory that replaces an outdated one. The old note stays as history
        but recall leaves it out from now on."""
        return self.memory.supersede(old_id, body, kind, id)

    def forget(self, id: NodeId, reason: str | None = None) -> dict[str, Any]:
        """Hide a note from recall and search (it is suppressed, not deleted)."""
        return self.memory.forget(id, reason)

    def link_notes(
        self,
        source_id: NodeId,
        target_id: NodeId,
        label: Annotated[str | None, Field(description="Words before the link.")] = None,
    ) -> dict[str, Any]:
        """Link source_id to target_id with a [[wikilink]] at the end of its body."""
        return self.memory.link(source_id, target_id, label)

    def batch(
        self,
        operations: Annotated[list[BatchOp], Field(description="Edits, applied in order.")],
        preview: Annotated[bool, Field(description="Only check; write nothing.")] = False,
    ) -> dict[str, Any]:
        """Apply several edits all-or-nothing: if one fails, every note is restored and
        the error names the cause. Operations: create (a new note), update (new body),
        suppress, unsuppress, merge (source into target), delete."""
        return self.memory.apply_batch(batch_records(operations), preview)  # type: ignore[arg-type]


# Tool name and what it does to the graph, in the order agents see them.
TOOLS: list[tuple[str, ToolAnnotations]] = [
    ("recall", READ_ONLY),
    ("search", READ_ONLY),
    ("read_note", READ_ONLY),
    ("recall_bundle", READ_ONLY),
    ("traverse", READ_ONLY),
    ("remember", WRITES),
    ("update_note", WRITES),
    ("supersede", WRITES),
    ("forget", REMOVES),
    ("link_notes", WRITES),
    ("batch", REMOVES),
]


def build_server(index: _lorewood.GraphIndex, read_only: bool = False) -> MCPServer:
    """An MCP server whose tools and resources work on `index`; with `read_only`
    it offers only the tools that change nothing."""
    memory = AgentMemory(index)
    server: MCPServer = MCPServer(
        "lorewood", instructions=INSTRUCTIONS, log_level="WARNING", version=package_version()
    )
    tools = LorewoodTools(memory)
    for name, annotations in TOOLS:
        if read_only and not annotations.read_only_hint:
            continue
        server.add_tool(guarded(getattr(tools, name)), name=name, annotations=annotations)

    @server.resource("lorewood://node/{+node_id}", mime_type="text/markdown")
    def node(node_id: str) -> str:
        """A note's Markdown file: YAML frontmatter, then the body."""
        try:
            return memory.note_markdown(node_id)
        except _lorewood.LorewoodError as error:
            raise ResourceError(str(error)) from None

    return server


def guarded(function: Any) -> Any:
    """`function` with graph failures and refused values raised as ToolError."""

    @functools.wraps(function)
    def call(*args: Any, **kwargs: Any) -> Any:
        try:
            return function(*args, **kwargs)
        except (_lorewood.LorewoodError, ValueError) as error:
            raise ToolError(str(error)) from None

    return call


def package_version() -> str:
    from importlib.metadata import PackageNotFoundError, version

    try:
        return version("lorewood")
    except PackageNotFoundError:
        return ""
