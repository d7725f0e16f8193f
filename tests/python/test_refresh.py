"""GraphIndex.refresh: searches, links and changed_since follow the files."""

from __future__ import annotations

import json
import os
import time
from pathlib import Path

import _lorewood
import lorewood
import pytest


def write_file(root: Path, relative: str, text: str) -> None:
    path = root / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def node_text(node_id: str, body: str = "") -> str:
    return f"---\nid: {node_id}\ntype: note\n---\n{body}"


def test_every_read_follows_added_edited_and_deleted_files(tmp_path: Path) -> None:
    write_file(tmp_path, "a.md", node_text("a", body="Apples and pears.\n"))
    write_file(tmp_path, "b.md", node_text("b", body="See [[a]].\n"))
    index = lorewood.open_index(str(tmp_path))
    since = int(time.time()) - 1

    write_file(tmp_path, "c.md", node_text("c", body="Zebras graze near [[a]].\n"))
    write_file(tmp_path, "a.md", node_text("a", body="Only bananas now.\n"))
    os.remove(tmp_path / "b.md")
    report = index.refresh()
    assert report == {
        "added": ["c"],
        "changed": ["a"],
        "removed": ["b"],
        "failed": [],
        "problems": [],
    }
    assert [hit["id"] for hit in index.search("zebras")] == ["c"]
    assert index.search("pears") == []
    assert index.backlinks("a") == ["c"]
    assert "c" in {change["id"] for change in index.changed_since(since)}
    assert [hit["id"] for hit in index.hybrid_search("bananas")][:1] == ["a"]
    assert index.refresh()["added"] == []


def test_refresh_files_takes_in_what_the_named_files_hold(tmp_path: Path) -> None:
    write_file(tmp_path, "a.md", node_text("a", body="Apples.\n"))
    write_file(tmp_path, "b.md", node_text("b", body="See [[a]].\n"))
    index = lorewood.open_index(str(tmp_path))
    write_file(tmp_path, "sub/c.md", node_text("c", body="Zebras near [[a]].\n"))
    write_file(tmp_path, "a.md", node_text("a", body="Bananas.\n"))
    os.remove(tmp_path / "b.md")
    write_file(tmp_path, "unnamed.md", node_text("u"))  # not named: not seen

    report = index.refresh_files(["sub/c.md", str(tmp_path / "a.md"), "b.md", "never.md"])
    assert report == {
        "added": ["c"],
        "changed": ["a"],
        "removed": ["b"],
        "failed": [],
        "problems": [],
    }
    assert index.backlinks("a") == ["c"] and len(index) == 2
    assert index.refresh()["added"] == ["u"]


@pytest.mark.parametrize(
    ("paths", "error"),
    [
        (["../outside.md"], _lorewood.LorewoodError),
        (["/etc/hosts"], _lorewood.LorewoodError),
        (["a\0.md"], ValueError),
        ("a.md", TypeError),
    ],
)
def test_refresh_files_refuses_paths_it_cannot_take(tmp_path: Path, paths, error) -> None:
    write_file(tmp_path, "a.md", node_text("a"))
    index = lorewood.open_index(str(tmp_path))
    with pytest.raises(error):
        index.refresh_files(paths)
    assert len(index) == 1


def test_strict_failure_keeps_the_entry_and_vault_lists_a_problem(tmp_path: Path) -> None:
    write_file(tmp_path, "a.md", node_text("a", body="Kept.\n"))
    strict = lorewood.open_index(str(tmp_path))
    vault = lorewood.open_vault(str(tmp_path))
    write_file(tmp_path, "a.md", "---\nid: [broken\n---\n")

    report = strict.refresh()
    assert [f["path"] for f in report["failed"]] == ["a.md"]
    assert report["removed"] == [] and strict.search("kept")
    report = vault.refresh()
    assert report["removed"] == ["a"]
    assert [p["path"] for p in report["problems"]] == ["a.md"]
    assert vault.problems == report["problems"]


def test_own_writes_are_not_reported(tmp_path: Path) -> None:
    index = lorewood.open_index(str(tmp_path))
    index.create_node("m", body="no final line break")
    index.apply_memory_batch([{"op": "update", "id": "m", "body": "Batched."}])
    assert index.refresh() == {
        "added": [],
        "changed": [],
        "removed": [],
        "failed": [],
        "problems": [],
    }


def test_a_root_that_is_gone_raises(tmp_path: Path) -> None:
    root = tmp_path / "root"
    root.mkdir()
    write_file(root, "a.md", node_text("a"))
    index = lorewood.open_index(str(root))
    (root / "a.md").unlink()
    root.rmdir()
    with pytest.raises(_lorewood.LorewoodError, match="does not exist"):
        index.refresh()
    assert index.list_nodes() == ["a"]


def test_update_file_with_an_id_returns_none(tmp_path: Path) -> None:
    write_file(tmp_path, "a.md", node_text("a"))
    index = lorewood.open_index(str(tmp_path))
    assert index.update_file("a") is None
    assert index.list_nodes() == ["a"]


def test_cli_refresh_prints_the_report(tmp_path: Path) -> None:
    from click.testing import CliRunner
    from lorewood.cli.app import cli

    write_file(tmp_path, "a.md", node_text("a"))
    result = CliRunner().invoke(cli, ["refresh", "--root", str(tmp_path), "--json"])
    assert result.exit_code == 0, result.output
    assert json.loads(result.output)["added"] == []
    gone = CliRunner().invoke(cli, ["refresh", "--root", str(tmp_path / "missing")])
    assert gone.exit_code != 0
