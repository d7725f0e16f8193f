"""Hybrid search through Python: filters, the four signals, keep rule, order."""

from __future__ import annotations

import inspect
import math
import os
import types

import _lorewood
import pytest

T = 1_700_000_000  # files are pinned to T unless a test says otherwise
DAY = 86_400
HALF_LIFE = 30 * DAY  # the default half-life in seconds
INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1


def pin(path, seconds):
    os.utime(path, (seconds, seconds))


def ids(results):
    return [r["id"] for r in results]


def by_id(results):
    return {r["id"]: r for r in results}


def add(graph, node_id, body="", frontmatter="", node_type="note", seconds=T):
    pin(graph.node(f"{node_id}.md", node_id, node_type, body, frontmatter), seconds)


def test_signature_result_dict_and_defaults(graph):
    assert str(inspect.signature(_lorewood.GraphIndex.hybrid_search)) == (
        "(self, /, query='', node_types=None, tags=None, project=None, seed_ids=None, "
        "semantic_scores=None, include_suppressed=False, include_superseded=False, limit=20, "
        "as_of_unix=None, recency_half_life_days=30.0)"
    )
    add(graph, "a", "alpha\n", "canonical_id: main-a\n")
    add(graph, "b", "beta\n", "canonical_id: 7\n")
    index = graph.open()
    # With no query, no seeds and no semantic scores nothing is kept.
    assert index.hybrid_search() == []
    (hit,) = index.hybrid_search(semantic_scores={"a": 0.8}, as_of_unix=T)
    assert list(hit) == [
        "id",
        "type",
        "relative_path",
        "score",
        "signals",
        "reasons",
        "summary",
        "modified_unix",
        "canonical_id",
    ]
    assert list(hit["signals"]) == ["graph", "lexical", "recency", "semantic"]
    assert hit["signals"] == {"graph": 0.0, "lexical": 0.0, "recency": 1.0, "semantic": 0.8}
    assert hit["score"] == pytest.approx(0.8 * 0.30 + 1.0 * 0.10)
    assert isinstance(hit["score"], float)
    assert hit["reasons"] == ["semantic match", "recent memory"]
    assert (hit["type"], hit["relative_path"], hit["summary"], hit["modified_unix"]) == (
        "note",
        "a.md",
        "alpha",
        T,
    )
    assert hit["canonical_id"] == "main-a"
    (other,) = index.hybrid_search(semantic_scores={"b": 1}, as_of_unix=T)
    assert other["canonical_id"] == "b"  # not a string: the node's own id
    assert other["signals"]["semantic"] == 1.0  # the int 1 is a float score


def test_semantic_scores_are_clamped_and_nan_is_kept(graph):
    for node_id in "abcdef":
        add(graph, node_id)
    index = graph.open()
    nan = float("nan")
    results = index.hybrid_search(
        semantic_scores={
            "a": 1.7,
            "b": -0.5,
            "c": nan,
            "d": math.inf,
            "e": -math.inf,
            "f": 0.25,
            "ghost": 1.0,
        },
        as_of_unix=T + 10 * HALF_LIFE,
    )
    # b and e clamp to 0 and, with no other signal, are dropped; a positive NaN
    # score sorts before every number; "ghost" is not indexed.
    assert ids(results) == ["c", "a", "d", "f"]
    signals = by_id(results)
    assert math.isnan(signals["c"]["signals"]["semantic"]) and math.isnan(signals["c"]["score"])
    assert signals["c"]["reasons"] == []
    assert signals["a"]["signals"]["semantic"] == 1.0 == signals["d"]["signals"]["semantic"]
    assert signals["f"]["reasons"] == ["semantic match"]
    # A NaN with the sign bit set sorts after every number.
    assert ids(index.hybrid_search(semantic_scores={"c": -nan, "f": 0.25})) == ["f", "c"]


@pytest.mark.parametrize(
    "scores, error",
    [
        ([("a", 1.0)], "^argument 'semantic_scores': expected a dict"),
        (types.MappingProxyType({"a": 1.0}), "^argument 'semantic_scores': expected a dict"),
        ({1: 1.0}, "^argument 'semantic_scores': key is int"),
        ({"a": "0.5"}, "^argument 'semantic_scores'"),
        ({"a": None}, "^argument 'semantic_scores'"),
    ],
)
def test_semantic_scores_must_be_a_dict_of_str_to_float(graph, scores, error):
    add(graph, "a")
    with pytest.raises(TypeError, match=error):
        graph.open().hybrid_search(semantic_scores=scores)


def test_semantic_scores_accept_dict_subclasses(graph):
    add(graph, "a")

    class Scores(dict):
        pass

    assert ids(graph.open().hybrid_search(semantic_scores=Scores(a=0.5))) == ["a"]


def test_lexical_signal_and_query_keeps_every_node(graph):
    add(graph, "deploy", seconds=T - HALF_LIFE)  # id only: 30 / 30
    add(graph, "b", "how to deploy\n", seconds=T)  # body only: 6 / 30
    add(graph, "c", node_type="deploy", seconds=T - 2 * HALF_LIFE)  # type only: 12 / 30
    add(graph, "d", seconds=T - 3 * HALF_LIFE)  # no match at all
    results = graph.open().hybrid_search("DEPLOY", as_of_unix=T)
    lexical = {r["id"]: r["signals"]["lexical"] for r in results}
    assert lexical == {"deploy": 1.0, "b": pytest.approx(0.2), "c": pytest.approx(0.4), "d": 0.0}
    assert ids(results) == ["deploy", "c", "b", "d"]
    assert by_id(results)["d"]["reasons"] == []
    assert by_id(results)["b"]["reasons"] == ["lexical match", "recent memory"]
    # A query that matches nothing ranks by recency alone.
    assert ids(graph.open().hybrid_search("zzz", as_of_unix=T)) == ["b", "deploy", "c", "d"]


def test_lexical_signal_is_clamped_to_one(graph):
    add(graph, "deploy-x", "deploy\n", "links: [deploy-a, deploy-b]\n", node_type="deploy")
    (hit,) = graph.open().hybrid_search("deploy", as_of_unix=T)
    assert hit["signals"]["lexical"] == 1.0  # 30 + 12 + 6 + 2 * 10 points, over 30
    assert hit["score"] == pytest.approx(0.45 + 0.10)


def test_graph_closeness_from_seeds(graph):
    add(graph, "a", "[[b]]\n")
    add(graph, "b")
    add(graph, "c", "[[b]]\n")
    add(graph, "d", "[[c]]\n")
    add(graph, "far")
    index = graph.open()
    results = index.hybrid_search(seed_ids=["a"], as_of_unix=T + 10 * HALF_LIFE)
    graph_signal = {r["id"]: r["signals"]["graph"] for r in results}
    assert graph_signal == {"a": 1.0, "b": 0.75, "c": 0.4}
    assert all(r["reasons"] == ["graph relationship"] for r in results)
    # Seed order does not matter; a seed keeps 1.0 although it neighbours another.
    both = index.hybrid_search(seed_ids=["c", "a"], as_of_unix=T)
    assert {r["id"]: r["signals"]["graph"] for r in both} == {
        "a": 1.0,
        "b": 0.75,
        "c": 1.0,
        "d": 0.75,
    }
    assert index.hybrid_search(seed_ids=["nowhere"]) == []
    with pytest.raises(TypeError, match="^argument 'seed_ids'"):
        index.hybrid_search(seed_ids="a")


def test_recency_and_half_life(graph):
    add(graph, "exact", seconds=T - HALF_LIFE)
    add(graph, "older", seconds=T - HALF_LIFE - 1)
    add(graph, "future", seconds=T + 5)
    index = graph.open()
    scores = {k: 0.5 for k in ("exact", "older", "future")}
    hits = by_id(index.hybrid_search(semantic_scores=scores, as_of_unix=T))
    assert hits["exact"]["signals"]["recency"] == 0.5
    assert "recent memory" in hits["exact"]["reasons"]
    assert hits["older"]["signals"]["recency"] < 0.5
    assert "recent memory" not in hits["older"]["reasons"]
    assert hits["future"]["signals"]["recency"] == 1.0
    # Half-lives below 0.01 days, negative or NaN count as 0.01 days (864 s).
    for half_life in (0.0, -3.0, float("nan"), 0.001):
        hit = by_id(
            index.hybrid_search(
                semantic_scores={"future": 0.5},
                as_of_unix=T + 5 + 864,
                recency_half_life_days=half_life,
            )
        )["future"]
        assert hit["signals"]["recency"] == 0.5
    hit = index.hybrid_search(
        semantic_scores={"exact": 0.5}, as_of_unix=T, recency_half_life_days=math.inf
    )[0]
    assert hit["signals"]["recency"] == 1.0
    with pytest.raises(TypeError, match="^argument 'recency_half_life_days'"):
        index.hybrid_search(recency_half_life_days=None)


def test_unreadable_time_gives_no_recency(graph):
    add(graph, "gone")
    index = graph.open()
    (graph.root / "gone.md").unlink()
    (hit,) = index.hybrid_search(semantic_scores={"gone": 0.5})
    assert hit["modified_unix"] is None and hit["signals"]["recency"] == 0.0


@pytest.mark.parametrize("as_of", [INT64_MIN, -1, 0, INT64_MAX])
def test_extreme_reference_times(graph, as_of):
    add(graph, "a")
    (hit,) = graph.open().hybrid_search(semantic_scores={"a": 0.5}, as_of_unix=as_of)
    assert 0.0 <= hit["signals"]["recency"] <= 1.0


def test_reference_time_defaults_to_now(graph):
    add(graph, "a", seconds=T)
    (hit,) = graph.open().hybrid_search(semantic_scores={"a": 0.5})
    assert hit["signals"]["recency"] < 0.5  # T lies years before any real "now"
    with pytest.raises(OverflowError, match="^argument 'as_of_unix'"):
        graph.open().hybrid_search(as_of_unix=2**63)


# Validity bounds as frontmatter lines, and whether the node is visible at T.
@pytest.mark.parametrize(
    "frontmatter, visible",
    [
        (f"valid_until: {T}\n", False),  # the end is exclusive
        (f"valid_from: {T}\n", True),  # the start is inclusive
        (f"valid_from: {T + 1}\n", False),
        (f"valid_until: '{T + 1}'\n", True),  # a decimal string
        ("valid_until: 2023-11-14T22:13:20Z\n", False),  # the instant T
        ("valid_until: 2023-11-15T00:13:21+02:00\n", True),  # T + 1 at +02:00
        ("valid_until: 2023-11-14t22:13:20.999z\n", False),  # fraction dropped, any case
        ("valid_from: 2023-11-14T22:13:21Z\nvalid_until: 2099-01-01T00:00:00Z\n", False),
        ("valid_from: 2023-11-14T22:13:20Z\nvalid_until: 2099-01-01T00:00:00Z\n", True),
        # Not times: no bound, and no error.
        ("valid_until: 2023-11-14\n", True),
        ("valid_until: 2023-11-14T22:13:20\n", True),
        ("valid_until: ' 2023-11-14T22:13:20Z'\n", True),
        ("valid_until: 2023-11-14 22:13:20Z\n", True),
        ("valid_until: 2023-02-30T00:00:00Z\n", True),
        ("valid_until: 2023-11-14T24:00:00Z\n", True),
        ("valid_until: 1.5e9\n", True),
        ("valid_until: 99999999999999999999\n", True),
        ("valid_until: yesterday\n", True),
        ("valid_until: [1]\n", True),
        ("valid_until: true\n", True),
        ("valid_until: null\n", True),
    ],
)
def test_validity_window(graph, frontmatter, visible):
    add(graph, "m", frontmatter=frontmatter)
    found = graph.open().hybrid_search(semantic_scores={"m": 0.5}, as_of_unix=T)
    assert ids(found) == (["m"] if visible else [])


def test_project_filter(graph):
    add(graph, "alpha", frontmatter="project: alpha\n")
    add(graph, "beta-over-alpha", frontmatter="project: beta\nproject_id: alpha\n")
    add(graph, "id-alpha", frontmatter="project_id: alpha\n")
    add(graph, "none")
    add(graph, "number-beta", frontmatter="project: 5\nproject_id: beta\n")
    add(graph, "empty", frontmatter="project: ''\n")
    index = graph.open()
    everything = {node_id: 0.5 for node_id in index.list_nodes()}
    visible = lambda project: sorted(
        ids(index.hybrid_search(semantic_scores=everything, project=project))
    )
    assert visible("alpha") == ["alpha", "id-alpha", "none"]
    assert visible(None) == sorted(everything)
    assert visible("") == ["empty", "none"]  # the empty text is a present project


def test_suppression_supersession_types_and_tags(graph):
    add(graph, "old")
    add(graph, "new", frontmatter="supersedes: old\n")
    add(graph, "listed", frontmatter="supersedes: [new]\n")  # a sequence replaces nothing
    add(graph, "hidden", frontmatter="suppressed: true\nsupersedes: listed\n")
    add(graph, "task", node_type="task", frontmatter="tags: [Ops, x]\n")
    index = graph.open()
    everything = {node_id: 0.5 for node_id in index.list_nodes()}
    visible = lambda **kw: sorted(ids(index.hybrid_search(semantic_scores=everything, **kw)))
    # A suppressed node still supersedes.
    assert visible() == ["new", "task"]
    assert visible(include_superseded=True) == ["listed", "new", "old", "task"]
    assert visible(include_suppressed=True) == ["hidden", "new", "task"]
    assert visible(node_types=["task", "other"]) == ["task"]
    assert visible(node_types=[]) == visible()
    assert visible(tags=["ops"]) == ["task"]
    assert visible(tags=["ops", "y"]) == []
    with pytest.raises(TypeError, match="^argument 'node_types'"):
        index.hybrid_search(node_types="task")


def test_limit_and_ties(graph):
    for k in range(25):
        add(graph, f"n{k:02}", "word\n", seconds=T)
    add(graph, "newest", "word\n", seconds=T + 1)
    index = graph.open()
    # Every file is at or after the reference time, so all scores are equal:
    # newest file first, then ascending id.
    results = index.hybrid_search("word", as_of_unix=T)
    assert len({r["score"] for r in results}) == 1
    assert ids(results) == ["newest"] + [f"n{k:02}" for k in range(19)]
    assert len(index.hybrid_search("word", limit=0)) == 20
    assert len(index.hybrid_search("word", limit=2**64 - 1)) == 26
    assert len(index.hybrid_search("word", limit=3)) == 3
    with pytest.raises(OverflowError, match="^argument 'limit'"):
        index.hybrid_search(limit=-1)
