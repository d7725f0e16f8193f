"""Recall by question through Python: ranking, words, filters, vectors, no padding."""

from __future__ import annotations

import inspect
import math
import os
from pathlib import Path

import _lorewood
import pytest

T = 1_700_000_000  # 2023-11-14T22:13:20Z; files are pinned to T unless a test says otherwise
DAY = 86_400


def pin(path, seconds=T):
    os.utime(path, (seconds, seconds))


def add(graph, node_id, body="", frontmatter="", node_type="note", seconds=T):
    pin(graph.node(f"{node_id}.md", node_id, node_type, body, frontmatter), seconds)


def ids(hits):
    return [h["id"] for h in hits]


def axis_embedder(texts):
    """A deterministic embedder: one axis per topic word, so similarities are known."""
    topics = ["postgres", "kubernetes", "coffee"]
    return [[float(t.lower().count(topic)) for topic in topics] + [0.1] for t in texts]


@pytest.fixture
def notes(graph):
    add(graph, "pipeline", "# Deploy pipeline\nHow we ship: build, test, release.\n")
    add(
        graph,
        "db-choice",
        "We chose Postgres as the database for the deploy pipeline.\n",
        "tags: [ops, db]\nproject: alpha\n",
        node_type="decision",
    )
    add(graph, "coffee", "The team prefers espresso in the morning.\n", "tags: [team]\n")
    add(
        graph,
        "deploys",
        "Deploying twice a day; deployments run from the pipeline of pipelines.\n"
        "The deploy pipeline deploy pipeline deploy pipeline.\n",
    )
    return graph


def test_signature_and_result_shape(notes):
    assert str(inspect.signature(_lorewood.GraphIndex.recall)) == (
        "(self, /, query, limit=10, node_types=None, tags=None, project=None, seed_ids=None, "
        "query_vector=None, vector_model=None, semantic_scores=None, as_of_unix=None, "
        "include_suppressed=False, include_superseded=False)"
    )
    hit = notes.open().recall("which database did we choose?", as_of_unix=T)[0]
    assert list(hit) == [
        "id",
        "node_type",
        "relative_path",
        "score",
        "signals",
        "reasons",
        "matched_terms",
        "snippet",
        "summary",
        "modified_unix",
        "canonical_id",
    ]
    assert hit["id"] == "db-choice"
    assert hit["node_type"] == "decision"
    assert hit["relative_path"] == "db-choice.md"
    assert list(hit["signals"]) == ["graph", "lexical", "recency", "semantic"]
    assert hit["signals"]["lexical"] == 1.0 and hit["signals"]["semantic"] == 0.0
    assert hit["reasons"] == ["lexical match", "recent memory"]
    assert hit["matched_terms"] == ["database"]  # "choose" and "chose" stem apart
    assert "Postgres as the database" in hit["snippet"]
    assert hit["modified_unix"] == T
    assert hit["canonical_id"] == "db-choice"


def test_exact_title_or_id_ranks_first(notes):
    index = notes.open()
    # "deploys" says "deploy pipeline" far more often, but "pipeline" is titled so.
    assert ids(index.recall("Deploy Pipeline"))[0] == "pipeline"
    first = index.recall("deploy-pipeline!")[0]
    assert first["id"] == "pipeline" and first["reasons"][0] == "exact title"
    assert ids(index.recall("coffee"))[0] == "coffee"  # the id, not even in the body
    assert ids(index.recall("db-choice")) == ["db-choice"]


@pytest.mark.parametrize(
    ("body", "query"),
    [
        ("The deployments were deployed.", "deploying"),  # stemming
        ("Une réunion au café à Zürich.", "CAFÉ zurich réunion"),  # case, accents kept
        ("Ｆｕｌｌｗｉｄｔｈ ﬁle names", "fullwidth file"),  # NFKC
        ("東京タワーに行った", "東京"),  # ideographs one by one
        ("Caroline’s project", "caroline"),  # typographic apostrophe, possessive
    ],
)
def test_words_match_across_forms(graph, body, query):
    add(graph, "target", body)
    add(graph, "other", "nothing related at all")
    assert ids(graph.open().recall(query)) == ["target"]


def test_no_padding(notes):
    index = notes.open()
    assert index.recall("zebra quantum") == []
    assert index.recall("the and of") == []  # stop words only
    assert index.recall("") == []
    assert ids(index.recall("espresso")) == ["coffee"]
    # Caller scores and seeds bring their nodes, and only those.
    assert ids(index.recall("zebra", semantic_scores={"coffee": 0.4, "pipeline": 0.0})) == [
        "coffee"
    ]


def test_limit_and_order(graph):
    for k in range(12):
        add(graph, f"n{k:02d}", "deploy " * (k + 1) + "filler " * 30, seconds=T - k)
    hits = graph.open().recall("deploy", limit=5)
    assert len(hits) == 5
    assert all(a["score"] >= b["score"] for a, b in zip(hits, hits[1:], strict=False))
    assert len(graph.open().recall("deploy", limit=0)) == 10  # 0 means the default


FILTER_FIXTURE = {
    "plain": ("", "note"),
    "decision": ("", "decision"),
    "tagged": ("tags: [ops]\n", "note"),
    "beta": ("project: beta\n", "note"),
    "alpha": ("project: alpha\n", "note"),
    "hidden": ("suppressed: true\n", "note"),
    "old": ("", "note"),
    "new": ("supersedes: old\n", "note"),
}


@pytest.mark.parametrize(
    ("arguments", "expected"),
    [
        ({}, {"plain", "decision", "tagged", "beta", "alpha", "new"}),
        ({"node_types": ["decision"]}, {"decision"}),
        ({"node_types": ["missing-type"]}, set()),
        ({"tags": ["OPS"]}, {"tagged"}),
        ({"project": "alpha"}, {"plain", "decision", "tagged", "alpha", "new"}),
        (
            {"include_suppressed": True},
            {"plain", "decision", "tagged", "beta", "alpha", "new", "hidden"},
        ),
        (
            {"include_superseded": True},
            {"plain", "decision", "tagged", "beta", "alpha", "new", "old"},
        ),
    ],
)
def test_filters(graph, arguments, expected):
    for node_id, (frontmatter, node_type) in FILTER_FIXTURE.items():
        add(graph, node_id, "shared memory words\n", frontmatter, node_type)
    assert set(ids(graph.open().recall("memory words", limit=50, **arguments))) == expected


@pytest.mark.parametrize(
    ("frontmatter", "as_of", "kept"),
    [
        ("valid_until: '2026-01-05'\n", 1_767_571_199, True),  # 2026-01-04T23:59:59Z
        ("valid_until: '2026-01-05'\n", 1_767_571_200, False),  # midnight UTC: expired
        ("valid_from: '2026-01-05'\n", 1_767_571_199, False),
        ("valid_from: '2026-01-05'\n", 1_767_571_200, True),
        ("valid_until: 2026-01-05T12:00:00Z\n", 1_767_614_400, False),
        ("valid_until: '2026-02-30'\n", 1_767_571_200, True),  # not a date: no bound
    ],
)
def test_validity_with_plain_dates(graph, frontmatter, as_of, kept):
    add(graph, "memo", "the release freeze\n", frontmatter)
    index = graph.open()
    assert ids(index.recall("release freeze", as_of_unix=as_of)) == (["memo"] if kept else [])
    # hybrid_search keeps reading a plain date as no bound at all.
    if "T" not in frontmatter:
        assert ids(index.hybrid_search("release", as_of_unix=as_of)) == ["memo"]


def test_graph_closeness_brings_neighbours(graph):
    add(graph, "hub", "start here [[spoke]]")
    add(graph, "spoke", "a quiet note")
    add(graph, "far", "unrelated")
    hits = graph.open().recall("nothing matches", seed_ids=["hub"])
    assert ids(hits) == ["hub", "spoke"]
    assert hits[1]["signals"]["graph"] == 0.75
    assert "graph relationship" in hits[1]["reasons"]


def test_recency_breaks_ties_but_not_relevance(graph):
    add(graph, "older", "deploy notes", seconds=T - 400 * DAY)
    add(graph, "newer", "deploy notes", seconds=T)
    add(graph, "best-old", "deploy deploy notes with the pipeline", seconds=T - 400 * DAY)
    hits = graph.open().recall("deploy pipeline notes", as_of_unix=T)
    assert ids(hits) == ["best-old", "newer", "older"]


def test_changes_are_seen_without_reopening(notes):
    index = notes.open()
    assert ids(index.recall("espresso")) == ["coffee"]
    index.create_node("tea", body="Some prefer tea to espresso.")
    assert set(ids(index.recall("espresso"))) == {"coffee", "tea"}
    index.update_node("coffee", "Nobody drinks it any more.")
    assert ids(index.recall("espresso")) == ["tea"]
    index.delete_node("tea")
    assert index.recall("espresso") == []
    path = notes.root / "coffee.md"
    path.write_text(path.read_text().replace("Nobody", "Espresso again"), encoding="utf-8")
    index.update_file("coffee.md")
    assert ids(index.recall("espresso")) == ["coffee"]
    index.apply_memory_batch([{"op": "suppress", "id": "coffee"}])
    assert index.recall("espresso") == []
    assert ids(index.recall("espresso", include_suppressed=True)) == ["coffee"]


def vectors_graph(graph):
    add(graph, "pg", "We run Postgres for everything.")
    add(graph, "k8s", "Kubernetes hosts the services.")
    add(graph, "cafe", "Coffee breaks at ten.")
    return graph.open()


def test_vectors_rank_by_meaning_without_words(graph):
    index = vectors_graph(graph)
    index.set_vectors("axis", {"pg": [1, 0, 0, 0.1], "k8s": [0, 1, 0, 0.1], "cafe": [0, 0, 1, 0.1]})
    hits = index.recall(
        "which relational store?", query_vector=[0.9, 0.1, 0, 0], vector_model="axis"
    )
    assert ids(hits)[0] == "pg"
    assert hits[0]["reasons"][0] == "semantic match"
    assert hits[0]["signals"]["semantic"] == 1.0  # the best candidate's similarity is the unit
    assert hits[0]["matched_terms"] == []
    # Orthogonal vectors are no match: no padding through the vector either.
    assert ids(index.recall("zz", query_vector=[0, 0, 0, -1], vector_model="axis")) == []
    # An unknown model has no vectors: only the words count.
    assert ids(index.recall("coffee", query_vector=[1, 0, 0, 0], vector_model="other")) == ["cafe"]


def test_vectors_persist_and_go_stale_with_their_text(graph):
    index = vectors_graph(graph)
    assert index.embed(axis_embedder, "axis") == 3
    assert index.embed(axis_embedder, "axis") == 0  # nothing lacks a vector
    assert (graph.root / ".lorewood" / "vectors" / "axis.vectors").is_file()
    query = {"query_vector": axis_embedder(["postgres"])[0], "vector_model": "axis"}

    reopened = graph.open()
    assert ids(reopened.recall("x", **query))[0] == "pg"
    # An edit through the index makes the vector stale...
    reopened.update_node("pg", "We moved to MySQL.")
    assert "pg" not in ids(reopened.recall("x", **query))
    # ...and so does an edit on disk picked up by update_file.
    path = graph.root / "k8s.md"
    path.write_text(path.read_text().replace("Kubernetes", "Postgres"), encoding="utf-8")
    reopened.update_file("k8s.md")
    assert "k8s" not in ids(reopened.recall("x", **query))
    # embed computes the two changed nodes only; the file drops the stale rows.
    seen = []
    assert reopened.embed(lambda texts: seen.extend(texts) or axis_embedder(texts), "axis") == 2
    assert sorted(seen) == ["Postgres hosts the services.", "We moved to MySQL."]
    assert ids(graph.open().recall("x", **query))[0] == "k8s"


def test_embed_stores_batches_done_before_a_failure(graph):
    index = vectors_graph(graph)
    calls = []

    def flaky(texts):
        calls.append(texts)
        if len(calls) == 2:
            raise RuntimeError("model crashed")
        return axis_embedder(texts)

    with pytest.raises(RuntimeError, match="model crashed"):
        index.embed(flaky, "axis", batch_size=1)
    assert index.embed(axis_embedder, "axis") == 2  # the first batch was kept


def test_vector_errors(graph):
    index = vectors_graph(graph)
    index.set_vectors("axis", {"pg": [1, 0, 0, 0]})
    with pytest.raises(_lorewood.LorewoodError, match="node missing not found"):
        index.set_vectors("axis", {"k8s": [0, 1, 0, 0], "missing": [1, 1, 1, 1]})
    with pytest.raises(_lorewood.LorewoodError, match="has 3 values"):
        index.set_vectors("axis", {"k8s": [0, 1, 0]})
    with pytest.raises(_lorewood.LorewoodError, match="not finite"):
        index.set_vectors("axis", {"k8s": [0, math.nan, 0, 0]})
    # Nothing of a refused call was stored.
    assert ids(index.recall("x", query_vector=[0, 1, 0, 0], vector_model="axis")) == []
    with pytest.raises(_lorewood.LorewoodError, match="query vector has 2 values"):
        index.recall("x", query_vector=[1, 0], vector_model="axis")
    with pytest.raises(ValueError, match="vector_model"):
        index.recall("x", query_vector=[1, 0, 0, 0])
    with pytest.raises(TypeError, match="argument 'query_vector'"):
        index.recall("x", query_vector="1,0,0,0", vector_model="axis")
    with pytest.raises(TypeError, match="argument 'vectors'"):
        index.set_vectors("axis", [("pg", [1, 0, 0, 0])])
    with pytest.raises(TypeError, match="item 1 is str"):
        index.set_vectors("axis", {"pg": [1, "0", 0, 0]})
    with pytest.raises(ValueError, match="2 vectors for 3 texts"):
        index.embed(lambda texts: [[1.0]] * 2, "other")
    with pytest.raises(ValueError, match="batch_size"):
        index.embed(axis_embedder, "other", batch_size=0)


def test_a_damaged_vector_file_counts_as_no_vectors(graph):
    index = vectors_graph(graph)
    index.embed(axis_embedder, "axis")
    path = Path(graph.root, ".lorewood", "vectors", "axis.vectors")
    data = bytearray(path.read_bytes())
    data[len(data) // 2] ^= 0xFF
    path.write_bytes(bytes(data))
    reopened = graph.open()
    assert reopened.recall("x", query_vector=[1, 0, 0, 0], vector_model="axis") == []
    assert reopened.embed(axis_embedder, "axis") == 3


@pytest.mark.parametrize("planted", [".lorewood", ".lorewood/vectors"])
def test_vectors_never_go_through_a_link_in_the_state_directory(graph, tmp_path, planted):
    index = vectors_graph(graph)
    outside = tmp_path / "outside"
    outside.mkdir()
    link = Path(graph.root, planted)
    link.parent.mkdir(parents=True, exist_ok=True)
    link.symlink_to(outside, target_is_directory=True)
    with pytest.raises(_lorewood.LorewoodError, match="failed to write vectors"):
        index.embed(axis_embedder, "axis")
    assert list(outside.iterdir()) == []


def test_vault_language_chooses_stemming(tmp_path):
    import lorewood

    (tmp_path / "a.md").write_text("The runners kept running.", encoding="utf-8")
    assert ids(lorewood.open_vault(str(tmp_path)).recall("run")) == ["a"]
    plain = lorewood.open_vault(str(tmp_path), language="none")
    assert plain.recall("run") == []
    assert ids(plain.recall("running")) == ["a"]
    assert ids(lorewood.open_vault(str(tmp_path), language="de").recall("running")) == ["a"]
    with pytest.raises(ValueError, match="language must be a Snowball stemmer name"):
        lorewood.open_vault(str(tmp_path), language="English")
