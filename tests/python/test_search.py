"""Keyword search and the change feed through Python."""

from __future__ import annotations

import inspect
import os

import _lorewood
import pytest

T = 1_700_000_000  # a fixed modification time; tests pin every file's time to T + offset
INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1
UINT64_MAX = 2**64 - 1


def pin(path, seconds):
    os.utime(path, (seconds, seconds))


def ids(results):
    return [r["id"] for r in results]


@pytest.fixture
def notes(graph):
    """Three nodes with distinct times: c newest, then b, then a."""
    pin(
        graph.node(
            "a.md",
            "a",
            "topic",
            "alpha body about graphs\n",
            "links:\n- graph-x\ntags: [research, notes]\n",
        ),
        T,
    )
    pin(graph.node("sub/b.md", "b", "note", "beta\n", "tags: RESEARCH\n"), T + 10)
    pin(graph.node("c.md", "c", "note", "gamma mentions Graph\n"), T + 20)
    return graph


def test_search_signature_and_result_dict(notes):
    assert str(inspect.signature(_lorewood.GraphIndex.search)) == (
        "(self, /, query='', node_type=None, tags=None, include_suppressed=False, limit=50, "
        "modified_since_unix=None)"
    )
    (hit,) = notes.open().search("beta")
    assert list(hit) == [
        "id",
        "type",
        "relative_path",
        "score",
        "matched",
        "summary",
        "modified_unix",
    ]
    assert hit == {
        "id": "b",
        "type": "note",
        "relative_path": os.path.join("sub", "b.md"),
        "score": 6,
        "matched": ["body"],
        "summary": "beta",
        "modified_unix": T + 10,
    }


@pytest.mark.parametrize(
    "frontmatter, body, query, score, matched",
    [
        # id 30, type 12, body 6: "graph-notes" of type "graph" mentioning graph.
        ("", "a graph\n", "graph", 48, ["body", "id", "type"]),
        # Each frontmatter link counts; the label is listed once.
        (
            "links: [x-graph, graph-y, big-graph]\n",
            "",
            "graph",
            30 + 30 + 12,
            ["id", "links", "type"],
        ),
        # A key and a value of another frontmatter entry, 4 each.
        ("graphic: graphite\n", "", "graphi", 8, ["frontmatter"]),
        # Values are searched as text: nested maps and sequences joined by spaces.
        ("meta: {a: {b: 1}, c: [x, true]}\n", "", "a b 1 c x true", 4, ["frontmatter"]),
        ("ratio: 0.1\n", "", "0.1", 4, ["frontmatter"]),
        ("odd: .NaN\n", "", ".nan", 4, ["frontmatter"]),
        ("empty: null\n", "", "empty", 4, ["frontmatter"]),
        # Only ASCII letters fold; the query is not trimmed.
        ("", "Graph\n", "GRAPH", 48, ["body", "id", "type"]),
        ("", "\u00e9t\u00e9\n", "\u00c9T\u00c9", None, None),
        ("", "zz\n", "zz ", None, None),
    ],
)
def test_field_weights_and_labels(graph, frontmatter, body, query, score, matched):
    graph.node("n.md", "graph-notes", "graph", body, frontmatter)
    hits = graph.open().search(query)
    if score is None:
        assert hits == []
    else:
        assert [(h["score"], h["matched"]) for h in hits] == [(score, matched)]


def test_empty_query_keeps_every_node_newest_first(notes):
    index = notes.open()
    results = index.search()
    assert ids(results) == ["c", "b", "a"]
    assert {(r["score"], tuple(r["matched"])) for r in results} == {(1, ("all",))}
    assert index.search("") == results
    with pytest.raises(TypeError, match="^argument 'query'"):
        index.search(query=None)
    # One space is a real query: only texts with a space match.
    assert ids(index.search(" ")) == ["a", "c"]


def test_order_by_score_then_time_then_id(graph):
    for node_id in ["ab", "a", "b"]:
        pin(graph.node(f"{node_id}.md", node_id, body="word\n"), T)
    pin(graph.node("new.md", "new", body="word\n"), T + 1)
    pin(graph.node("word.md", "word"), T - 100)  # an id match outranks any body match
    assert ids(graph.open().search("word")) == ["word", "new", "a", "ab", "b"]


def test_a_tags_string_is_one_tag(graph):
    graph.node("a.md", "a", frontmatter="tags: a, b\n")
    index = graph.open()
    assert ids(index.search(tags=["a, b"])) == ["a"]
    assert index.search(tags=["a"]) == []


def test_filters(notes):
    notes.node("s1.md", "s1", body="x\n", frontmatter="suppressed: true\n")
    notes.node("s2.md", "s2", body="x\n", frontmatter="suppressed: 'true'\n")
    notes.node("s3.md", "s3", body="x\n", frontmatter="suppressed: false\n")
    notes.node("s4.md", "s4", body="x\n", frontmatter="suppressed: !flag true\n")
    notes.node("t1.md", "t1", body="x\n", frontmatter="tags: [42]\n")
    notes.node("t2.md", "t2", body="x\n", frontmatter="tags: !own [research]\n")
    notes.node("t3.md", "t3", body="x\n", frontmatter="tags: [!own research]\n")
    index = notes.open()
    found = lambda **kw: sorted(ids(index.search(**kw)))
    assert found(node_type="topic") == ["a"]
    assert found(node_type="") == []
    assert found(node_type="Topic") == []
    # Suppressed only when the value, untagged, is the boolean true.
    assert "s1" not in found() and "s4" not in found()
    assert {"s2", "s3"} <= set(found())
    assert {"s1", "s4"} <= set(found(include_suppressed=True))
    # Tags: a conjunction after ASCII folding; a tagged sequence carries no tags,
    # a tagged string inside a sequence does.
    assert found(tags=["Research"]) == ["a", "b", "t3"]
    assert found(tags=["research", "NOTES"]) == ["a"]
    assert found(tags=[]) == found()
    assert found(tags=("research", "missing")) == []
    with pytest.raises(TypeError, match="^argument 'tags'"):
        index.search(tags="research")
    with pytest.raises(TypeError, match="^argument 'include_suppressed'"):
        index.search(include_suppressed=1)


def test_time_filter_is_strict_and_reads_times_at_the_call(notes):
    index = notes.open()
    assert ids(index.search(modified_since_unix=T + 10)) == ["c"]
    assert ids(index.search(modified_since_unix=T + 9)) == ["c", "b"]
    assert ids(index.search(modified_since_unix=INT64_MIN)) == ["c", "b", "a"]
    assert index.search(modified_since_unix=INT64_MAX) == []
    pin(notes.root / "a.md", T + 30)  # touched after opening: seen at once
    assert ids(index.search(modified_since_unix=T + 20)) == ["a"]
    (notes.root / "c.md").unlink()  # gone since opening
    assert ids(index.search(modified_since_unix=INT64_MIN)) == ["a", "b"]
    last = index.search()[-1]
    assert last["id"] == "c" and last["modified_unix"] is None
    with pytest.raises(OverflowError, match="^argument 'modified_since_unix'"):
        index.search(modified_since_unix=2**63)


def test_times_before_the_epoch_are_unknown(graph):
    pin(graph.node("old.md", "old"), -5)
    pin(graph.node("zero.md", "zero"), 0)
    index = graph.open()
    assert [(r["id"], r["modified_unix"]) for r in index.search()] == [("zero", 0), ("old", None)]
    assert ids(index.changed_since(INT64_MIN)) == ["zero"]


def test_limit(graph):
    for k in range(60):
        pin(graph.node(f"n{k:02}.md", f"n{k:02}"), T + k)
    index = graph.open()
    assert ids(index.search()) == [f"n{k:02}" for k in range(59, 9, -1)]
    assert len(index.search(limit=0)) == 50
    assert len(index.search(limit=UINT64_MAX)) == 60
    assert ids(index.search(limit=2)) == ["n59", "n58"]
    for bad in (-1, 2**64):
        with pytest.raises(OverflowError, match="^argument 'limit'"):
            index.search(limit=bad)
    with pytest.raises(TypeError, match="^argument 'limit'"):
        index.search(limit=2.0)


def test_empty_index(graph):
    index = graph.open()
    assert index.search() == [] and index.search("x") == []
    assert index.changed_since(INT64_MIN) == []


def test_changed_since(notes):
    notes.node("s.md", "s", frontmatter="suppressed: true\n")
    pin(notes.root / "s.md", T + 10)
    index = notes.open()
    assert str(inspect.signature(_lorewood.GraphIndex.changed_since)) == "(self, /, since_unix)"
    changes = index.changed_since(0)
    assert changes[0] == {"id": "c", "relative_path": "c.md", "modified_unix": T + 20}
    assert list(changes[0]) == ["id", "relative_path", "modified_unix"]
    # Newest first, equal times by id; suppressed nodes count.
    assert ids(changes) == ["c", "b", "s", "a"]
    assert ids(index.changed_since(T + 10)) == ["c"]
    assert ids(index.changed_since(since_unix=T - 1)) == ["c", "b", "s", "a"]
    assert index.changed_since(INT64_MAX) == []
    assert ids(index.changed_since(INT64_MIN)) == ["c", "b", "s", "a"]
    (notes.root / "sub" / "b.md").unlink()
    assert ids(index.changed_since(0)) == ["c", "s", "a"]
    assert all(isinstance(c["modified_unix"], int) for c in changes)
    with pytest.raises(TypeError):
        index.changed_since()
    with pytest.raises(OverflowError, match="^argument 'since_unix'"):
        index.changed_since(INT64_MIN - 1)
    with pytest.raises(TypeError, match="^argument 'since_unix'"):
        index.changed_since("0")


def test_search_sees_mutations_through_the_index(notes):
    index = notes.open()
    index.create_node("d", body="delta graph\n")
    pin(notes.root / "d.md", T + 40)
    assert ids(index.search("delta")) == ["d"]
    assert ids(index.changed_since(T + 30)) == ["d"]
    index.suppress_node("d")
    assert index.search("delta") == []
    index.delete_node("d")
    assert index.search("delta", include_suppressed=True) == []
