"""AgentMemory, the layer under the MCP tools: ids for new memories, links,
supersession, result sizes, and requests serialised on the index."""

from __future__ import annotations

import threading
import time

import _lorewood
import pytest
from lorewood.agent_memory import AgentMemory, memory_id_from_text, shorten


@pytest.fixture
def memory(graph):
    graph.node("design.md", "design", "decision", body="Files are the source of truth.\n")
    graph.node("readme.md", "readme", body="Start here.\n")
    graph.node("old.md", "old", "preference", body="Light theme.\n", frontmatter="project: ui\n")
    return AgentMemory(graph.open())


@pytest.mark.parametrize(
    ("kind", "body", "expected"),
    [
        ("task", "Ship the release!", "task-ship-the-release"),
        ("preference", "Écrire en français, s'il vous plaît", "preference-écrire-en-français-s-il-vous"),
        ("bookmark", "   ", "bookmark"),
        ("decision", "a_b c/d", "decision-a-b-c-d"),
    ],
)  # fmt: skip
def test_memory_ids_are_readable_and_file_safe(kind, body, expected):
    assert memory_id_from_text(kind, body) == expected


def test_a_taken_id_or_file_gets_a_suffix(memory, graph):
    graph.file("task-ship-it.md", "not a node, never indexed\n")
    first = memory.remember("Ship it", "task")
    second = memory.remember("Ship it", "task")
    assert (first["id"], second["id"]) == ("task-ship-it-2", "task-ship-it-3")


def test_link_appends_one_wikilink(memory, graph):
    assert memory.link("design", "old", label="Replaces")["added"] is True
    assert memory.link("design", "old")["added"] is False
    assert (
        (graph.root / "design.md")
        .read_text()
        .endswith("Files are the source of truth.\n\nReplaces [[old]]\n")
    )
    assert memory.backlinks("old") == ["design"]


@pytest.mark.parametrize("target", ["a|b", "a#b", "x]]y", " padded"])
def test_link_refuses_ids_a_wikilink_cannot_name(memory, target, snapshot, graph):
    before = snapshot(graph.root)
    with pytest.raises(ValueError, match="cannot link to"):
        memory.link("design", target)
    assert snapshot(graph.root) == before


def test_link_to_a_missing_note_writes_nothing(memory, snapshot, graph):
    before = snapshot(graph.root)
    with pytest.raises(_lorewood.LorewoodError, match="node nowhere not found"):
        memory.link("design", "nowhere")
    assert snapshot(graph.root) == before


def test_supersede_keeps_kind_and_project_and_hides_the_old_note(memory, graph):
    new = memory.supersede("old", "Dark theme.", node_id="new")
    assert new == {
        "id": "new",
        "type": "preference",
        "relative_path": "new.md",
        "supersedes": "old",
    }
    text = (graph.root / "new.md").read_text()
    assert "project: ui" in text and "supersedes: old" in text
    assert [hit["id"] for hit in memory.recall("theme")] == ["new"]
    assert {hit["id"] for hit in memory.recall("theme", include_superseded=True)} == {"new", "old"}
    with pytest.raises(ValueError, match="not a memory kind"):
        memory.supersede("readme", "A better readme.")


def test_results_are_sized_for_a_context(memory, graph):
    long_body = "word " * 3000
    memory.remember(long_body, "project_fact", node_id="long")
    note = memory.read_note("long", max_chars=500)
    assert (len(note["markdown"]), note["truncated"]) == (500, True)
    assert memory.read_note("design")["truncated"] is False
    hits = memory.search("word")
    assert len(hits[0]["text"]) <= 300
    for number in range(60):
        memory.remember(f"note {number}", "task", node_id=f"n{number}")
    assert len(memory.search("note", limit=500)) == 50


def test_shorten_cuts_at_a_word():
    assert shorten("alpha beta gamma", 100) == "alpha beta gamma"
    assert shorten("alpha beta gamma", 12) == "alpha beta…"


class SlowIndex:
    """An index whose lookups yield the thread, so that interleaved requests show."""

    def __init__(self, index: _lorewood.GraphIndex) -> None:
        self._index = index
        self.refreshes = 0

    def refresh(self) -> None:
        self.refreshes += 1

    def list_nodes(self) -> list[str]:
        time.sleep(0.01)
        return self._index.list_nodes()

    def __getattr__(self, name: str):
        return getattr(self._index, name)


def test_requests_from_threads_are_serialised(graph):
    index = SlowIndex(graph.open())
    memory = AgentMemory(index)
    created, failures = [], []

    def remember() -> None:
        try:
            created.append(memory.remember("Same words", "task")["id"])
        except _lorewood.LorewoodError as error:
            failures.append(str(error))

    threads = [threading.Thread(target=remember) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert len(set(created)) == 8
    assert index.refreshes == 8  # each request brought the index up to date first
