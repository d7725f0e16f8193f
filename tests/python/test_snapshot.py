"""The snapshot for a fast start: open_vault(root, snapshot=True) and the
`snapshot` key of the [index] configuration table."""

from __future__ import annotations

import time
from pathlib import Path

import lorewood
import pytest

SNAPSHOT = Path(".lorewood", "snapshot", "index.bin")


def write(root: Path, relative: str, text: str) -> None:
    path = root / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def write_vault(root: Path) -> None:
    for k in range(12):
        write(
            root,
            f"notes/n{k}.md",
            f"---\ntags: [t{k % 3}]\nproject: p{k % 2}\n---\n"
            f"Note {k} about gardens, links [[n{(k + 1) % 12}]] and ![[pic.png]].\n",
        )
    write(root, "Home.md", "No frontmatter. See [[n1]] and [[missing]].\n")
    write(root, "broken.md", "---\ntags: [unclosed\n---\n")
    write(root, "pic.png", "png")


def answers(index) -> dict:
    """What the index answers: nodes, problems, reads, links, searches, recall."""
    nodes = index.list_nodes()
    return {
        "nodes": nodes,
        "problems": index.problems,
        "bodies": {n: index.read_node(n).body for n in nodes},
        "backlinks": {n: index.backlinks(n) for n in nodes},
        "links": {n: index.links(n) for n in nodes},
        "unresolved": index.unresolved_links(),
        "search": index.search("gardens"),
        "tags": index.search(tags=["t1"]),
        "recall": index.recall("gardens links", limit=5),
    }


def test_open_vault_from_snapshot_answers_as_a_scan(tmp_path):
    root = tmp_path / "vault"
    write_vault(root)
    lorewood.open_vault(str(root))
    assert not (root / SNAPSHOT).exists()  # off unless asked for

    lorewood.open_vault(str(root), snapshot=True)
    assert (root / SNAPSHOT).is_file()
    time.sleep(0.25)  # the files' stamps settle
    write(root, "notes/n1.md", "---\ntags: [t1]\n---\nEdited: gardens and [[Home]].\n")
    write(root, "new/n20.md", "A new note on gardens, [[n3]].\n")
    (root / "notes" / "n5.md").unlink()
    from_snapshot = lorewood.open_vault(str(root), snapshot=True)
    assert answers(from_snapshot) == answers(lorewood.open_vault(str(root)))
    assert "new/n20" in from_snapshot.list_nodes()
    assert "notes/n5" not in from_snapshot.list_nodes()
    assert from_snapshot.save_snapshot() is None


CONFIG = '[storage]\nmode = "local"\nroot_path = "vault"\n[index]\nmode = "vault"\n'


def test_config_key_turns_the_snapshot_on(tmp_path):
    write_vault(tmp_path / "vault")
    (tmp_path / "lorewood.toml").write_text(CONFIG + "snapshot = true\n", encoding="utf-8")
    index = lorewood.load_config(str(tmp_path / "lorewood.toml")).open_index()
    assert (tmp_path / "vault" / SNAPSHOT).is_file()
    again = lorewood.load_config(str(tmp_path / "lorewood.toml")).open_index()
    assert answers(again) == answers(index)


def test_config_key_must_be_a_boolean(tmp_path):
    (tmp_path / "lorewood.toml").write_text(CONFIG + 'snapshot = "yes"\n', encoding="utf-8")
    with pytest.raises(lorewood.LorewoodError, match="key `index.snapshot` must be a boolean"):
        lorewood.load_config(str(tmp_path / "lorewood.toml"))
