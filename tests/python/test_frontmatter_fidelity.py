"""Frontmatter read and written as people write it: line breaks at the end of
the frontmatter, valid YAML a YAML 1.1 reader refuses, emoji and tabs."""

from __future__ import annotations

import pytest


@pytest.mark.parametrize(
    ("frontmatter", "value"),
    [
        ("note: |\n  line\n", "line\n"),
        ("note: |+\n  line\n\n\n", "line\n\n\n"),
        ("note: x\u00a0\n", "x\u00a0"),  # a no-break space is content
    ],
)
def test_values_at_the_end_of_the_frontmatter_keep_their_characters(graph, frontmatter, value):
    graph.file("a.md", f"---\nid: a\ntype: note\n{frontmatter}---\nbody\n")
    node = graph.open().read_node("a")
    assert node.to_dict()["note"] == value
    assert node.body == "body\n"


@pytest.mark.parametrize(
    ("frontmatter", "key", "value"),
    [
        ("tags: [x]\n\t\ntitle: t\n", "tags", ["x"]),  # a blank line holding a tab
        ("title: one\u2028two\n", "title", "one\u2028two"),  # a raw line separator
        ("tags:\n  - x\n\t\n  - y\n", "tags", ["x", "y"]),  # ... inside a list
        ("title: 'a\u0085b'\n", "title", "a\u0085b"),  # not folded inside quotes
    ],
)
def test_valid_yaml_that_yaml_1_1_readers_refuse_opens(graph, frontmatter, key, value):
    graph.file("a.md", f"---\nid: a\ntype: note\n{frontmatter}---\n")
    assert graph.open().read_node("a").to_dict()[key] == value


def test_written_frontmatter_keeps_emoji_and_tabs_as_they_are(graph):
    graph.file("a.md", '---\nid: a\ntype: note\nsnippet: "if x:\\n\\treturn \U0001f680"\n---\n')
    graph.open().suppress_node("a", "dup \U0001f680")
    text = (graph.root / "a.md").read_text(encoding="utf-8")
    assert "suppressed_reason: dup \U0001f680\n" in text
    assert "snippet: |-\n  if x:\n  \treturn \U0001f680\n" in text
    node = graph.open().read_node("a").to_dict()
    assert node["snippet"] == "if x:\n\treturn \U0001f680"
    assert node["suppressed_reason"] == "dup \U0001f680"
