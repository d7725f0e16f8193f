"""Writes to a vault keep the person's file: frontmatter text, comments, key
order, the body as written and the permission bits. The strict mode keeps the
canonical rewrite (tests/python/test_graph_mutations.py)."""

from __future__ import annotations

import lorewood
import pytest

HAND_WRITTEN = (
    "---\n"
    "# Written by hand\n"
    "title:   'Weekly review'   # shown in the app\n"
    "id: review\n"
    "tags: [ops,  weekly]\n"
    "type: note\n"
    "---\n"
    "Old body\n"
)
JSON_FRONTMATTER = '---\n{"id": "review", "type": "note", "tags": ["ops"]}\n---\nOld body\n'


def text_of(graph, name="review.md"):
    return (graph.root / name).read_bytes().decode("utf-8")


@pytest.mark.parametrize("original", [HAND_WRITTEN, JSON_FRONTMATTER])
def test_update_keeps_the_frontmatter_byte_for_byte_and_the_body_as_written(graph, original):
    graph.file("review.md", original)
    vault = lorewood.open_vault(str(graph.root))
    vault.update_node("review", "New body without a final line feed")
    head = original[: original.index("---\nOld body")]
    assert text_of(graph) == head + "---\nNew body without a final line feed"
    assert vault.read_node("review").body == "New body without a final line feed"
    assert lorewood.open_vault(str(graph.root)).read_node("review").body == (
        "New body without a final line feed"
    )


def test_suppress_and_unsuppress_change_only_their_lines(graph):
    graph.file("review.md", HAND_WRITTEN)
    vault = lorewood.open_vault(str(graph.root))
    vault.suppress_node("review", "duplicate \U0001f680")
    assert text_of(graph) == HAND_WRITTEN.replace(
        "type: note\n", "type: note\nsuppressed: true\nsuppressed_reason: duplicate \U0001f680\n"
    )
    vault.unsuppress_node("review")
    assert text_of(graph) == HAND_WRITTEN


def test_json_frontmatter_stays_one_line_of_json(graph):
    graph.file("review.md", JSON_FRONTMATTER)
    lorewood.open_vault(str(graph.root)).suppress_node("review")
    assert text_of(graph) == JSON_FRONTMATTER.replace('["ops"]}', '["ops"], "suppressed": true}')


def test_merge_changes_the_target_links_and_merged_from_alone(graph):
    graph.file("a.md", "---\nid: a  # kept\nlinks: [x]\n---\nA body")
    graph.file("b.md", "---\nid: b\nlinks: [y]\n---\nB body\n")
    vault = lorewood.open_vault(str(graph.root))
    vault.merge_nodes("a", "b")
    assert text_of(graph, "a.md") == (
        '---\nid: a  # kept\nlinks: ["x", "y"]\nmerged_from:\n- b\n---\n'
        "A body\n\n---\n\n## Merged from `b`\n\nB body\n"
    )
    assert not (graph.root / "b.md").exists()


def test_a_note_without_frontmatter_stays_without(graph):
    graph.file("notes/plain.md", "# Plain\n\nNo frontmatter.")
    vault = lorewood.open_vault(str(graph.root))
    vault.update_node("notes/plain", "# Plain\n\nEdited.")
    assert text_of(graph, "notes/plain.md") == "# Plain\n\nEdited."
    vault.suppress_node("notes/plain")
    assert text_of(graph, "notes/plain.md") == "---\nsuppressed: true\n---\n# Plain\n\nEdited."
    assert lorewood.open_vault(str(graph.root)).read_node("notes/plain").to_dict()["suppressed"]


def test_replaced_files_keep_their_permission_bits_and_new_files_are_owner_only(graph):
    graph.file("review.md", HAND_WRITTEN)
    (graph.root / "review.md").chmod(0o644)
    vault = lorewood.open_vault(str(graph.root))
    vault.update_node("review", "Edited\n")
    vault.suppress_node("review")
    assert (graph.root / "review.md").stat().st_mode & 0o777 == 0o644
    vault.create_node("fresh", body="New\n")
    assert (graph.root / "fresh.md").stat().st_mode & 0o777 == 0o600


def test_writes_never_leave_the_root_through_a_directory_link(graph, tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    (graph.root / "link").symlink_to(outside, target_is_directory=True)
    graph.file("review.md", HAND_WRITTEN)
    vault = lorewood.open_vault(str(graph.root))
    with pytest.raises(lorewood.LorewoodError, match="outside the graph root"):
        vault.create_node("link/evil")
    assert list(outside.iterdir()) == []
