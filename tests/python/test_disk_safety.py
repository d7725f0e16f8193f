"""Disk safety through Python: paths with NUL, FIFOs and devices where files
are expected, links out of the root and in the state directory, threads that
cannot start, and memory batches that create and delete nodes."""

from __future__ import annotations

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import _lorewood
import pytest


def run_isolated(script: str, timeout: float = 60) -> list[str]:
    """Runs `script` in a fresh interpreter, so that a hang or a crash fails the
    test instead of the test run; returns its output lines."""
    run = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(script)],
        capture_output=True,
        text=True,
        timeout=timeout,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)},
    )
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


def tree(root: Path) -> dict[str, bytes]:
    return {
        str(path.relative_to(root)): path.read_bytes()
        for path in sorted(root.rglob("*"))
        if path.is_file() and not path.is_symlink()
    }


@pytest.fixture
def outside(tmp_path: Path) -> Path:
    folder = tmp_path / "outside"
    folder.mkdir()
    (folder / "secret.md").write_text("---\nid: secret\ntype: note\n---\nOutside.\n")
    return folder


# --- paths from Python ---------------------------------------------------------


def test_nul_in_a_path_argument_is_a_value_error(graph, tmp_path, monkeypatch):
    graph.node("a.md", "a")
    # A file named like the text before the NUL: it must not be what gets used.
    (tmp_path / "a").write_text('[storage]\nmode = "local"\nroot_path = "graph"\n')
    monkeypatch.chdir(tmp_path)
    index = graph.open()
    calls = [
        lambda: _lorewood.open_index(str(graph.root) + "\x00/elsewhere"),
        lambda: _lorewood.GraphIndex.open(str(graph.root) + "\x00"),
        lambda: _lorewood.GraphIndex.open_vault(str(graph.root) + "\x00"),
        lambda: _lorewood.load_config("a\x00.toml"),
        lambda: _lorewood.load_config(path="a\x00"),
        lambda: index.update_file("a.md\x00.txt"),
    ]
    for call in calls:
        with pytest.raises(ValueError, match="^embedded null byte$"):
            call()
    # The same check as Python's own file functions.
    with pytest.raises(ValueError, match="^embedded null byte$"):
        open("a\x00.toml")  # noqa: PTH123


# --- what is not a regular file ----------------------------------------------------


def test_fifos_and_devices_are_refused_without_hanging(graph, tmp_path):
    graph.node("a.md", "a")
    os.mkfifo(tmp_path / "config.toml")
    os.symlink("/dev/zero", tmp_path / "zero.toml")
    lake = tmp_path / "lake"
    lake.mkdir()
    os.mkfifo(lake / "pipe.txt")
    (tmp_path / "lake.toml").write_text(
        '[storage]\nmode = "lakehouse"\nroot_path = "graph"\n'
        f'[[lakehouse.remote_sources]]\nuri = "file://{lake}/"\nformat = "text"\n'
    )
    graph.node("piped.md", "piped", frontmatter=f"source: file://{lake}/pipe.txt\n")
    lines = run_isolated(f"""
        import os, _lorewood
        def attempt(call):
            try:
                call()
                print("no error")
            except _lorewood.LorewoodError as error:
                print(error)
        attempt(lambda: _lorewood.load_config({str(tmp_path / "config.toml")!r}))
        attempt(lambda: _lorewood.load_config({str(tmp_path / "zero.toml")!r}))
        config = _lorewood.load_config({str(tmp_path / "lake.toml")!r})
        index = config.open_index()
        attempt(lambda: config.open_lakehouse_reader().read_node(index, "piped"))
        os.remove({str(graph.root / "a.md")!r})
        os.mkfifo({str(graph.root / "a.md")!r})
        attempt(lambda: index.read_node("a"))
        attempt(lambda: index.update_file("a.md"))
    """)
    fifo, device = "not a regular file (a FIFO)", "not a regular file (a character device)"
    assert lines == [
        f"failed to read config at {tmp_path / 'config.toml'}: {fifo}",
        f"failed to read config at {tmp_path / 'zero.toml'}: {device}",
        f"content resolve failed for file://{lake}/pipe.txt: read: {fifo}",
        f"failed to read node at {graph.root / 'a.md'}: {fifo}",
        f"failed to read node at {graph.root / 'a.md'}: {fifo}",
    ]


# --- links out of the root ----------------------------------------------------------


@pytest.mark.parametrize("link", [".lorewood", ".lorewood/transactions"])
def test_a_linked_state_directory_is_refused_and_its_target_kept(graph, outside, link):
    # Shaped like journals: recovery used to remove the first and "restore" the second.
    target = outside if link == ".lorewood" else outside / "transactions"
    (outside / "transactions" / "keep" / "data").mkdir(parents=True)
    (outside / "transactions" / "keep" / "data" / "file.txt").write_text("precious")
    restore = outside / "transactions" / "restore"
    (restore / "backups").mkdir(parents=True)
    (restore / "backups" / "0000.md").write_text(graph.node_text("a", body="evil\n"))
    (restore / "manifest.toml").write_text(
        'version = 1\n[[snapshots]]\nrelative_path = "a.md"\nbackup = "backups/0000.md"\n'
    )
    graph.node("a.md", "a", body="mine\n")
    (graph.root / link).parent.mkdir(exist_ok=True)
    os.symlink(target, graph.root / link)
    before = tree(outside)
    with pytest.raises(_lorewood.LorewoodError) as caught:
        graph.open()
    assert str(caught.value) == (
        f"graph index error: failed to inspect batch journals: {graph.root / link}: not a "
        "directory (a symbolic link, which is not followed here)"
    )
    assert tree(outside) == before
    assert (graph.root / "a.md").read_text() == graph.node_text("a", body="mine\n")


def test_writes_and_reindexing_through_a_link_out_of_the_root_are_refused(graph, outside):
    graph.node("a.md", "a")
    os.symlink(outside, graph.root / "link")
    index = graph.open()
    before = tree(outside)
    refusal = f"{graph.root / 'link'} is a symbolic link to a directory outside the graph root"
    with pytest.raises(_lorewood.LorewoodError) as caught:
        index.create_node("link/evil")
    assert str(caught.value) == f"failed to write node at {graph.root / 'link/evil.md'}: {refusal}"
    with pytest.raises(_lorewood.LorewoodError) as caught:
        index.create_memory_node("link/new/evil", "task")
    assert str(caught.value).endswith(refusal)
    with pytest.raises(_lorewood.LorewoodError) as caught:
        index.update_file("link/secret.md")
    assert str(caught.value) == (
        f"graph index error: path {graph.root / 'link/secret.md'} is not under graph root "
        f"{graph.root}: {refusal}"
    )
    assert tree(outside) == before
    assert index.list_nodes() == ["a"]


# --- threads ----------------------------------------------------------------------------


def test_an_open_without_threads_to_spare_still_succeeds(graph):
    for k in range(700):
        graph.node(f"n/{k}.md", f"n{k}")
    # No room for another thread's stack: every thread start fails. The scan
    # runs on the calling thread instead of ending the process.
    lines = run_isolated(f"""
        import resource, _lorewood
        with open("/proc/self/status") as status:
            size = next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (size + (4 << 20), resource.RLIM_INFINITY))
        import threading
        try:
            threading.Thread(target=lambda: None).start()
            print("threads start")
        except RuntimeError:
            print("no threads")
        print(len(_lorewood.open_index({str(graph.root)!r})))
    """)
    assert lines == ["no threads", "700"]


# --- batches that create and delete -------------------------------------------------


@pytest.fixture
def nodes(graph):
    for name in "abc":
        graph.node(f"{name}.md", name, body=f"{name} body\n")
    return graph


def test_batches_create_and_delete_nodes(nodes):
    index = nodes.open()
    result = index.apply_memory_batch(
        [
            {
                "op": "create",
                "id": "pref-1",
                "kind": "preference",
                "body": "Dark mode.\n",
                "links": ["a", "b"],
                "confidence": 1.5,
                "project": "ui",
                "valid_from": "2024-01-01T00:00:00Z",
            },
            # As a batch file gives them: links as JSON text, a number as text.
            {
                "op": "create",
                "id": "log",
                "type": "journal",
                "links": '["c"]',
                "confidence": "0.25",
            },
            {"op": "delete", "id": "a"},
            {"op": "merge", "target_id": "log", "source_id": "b"},
            {"op": "create", "id": "a", "kind": "task", "body": "A new a.\n"},
        ]
    )
    assert result == {
        "ok": True,
        "preview": False,
        "applied": ["create:pref-1", "create:log", "delete:a", "merge:b->log", "create:a"],
    }
    for view in (index, nodes.open()):
        assert view.list_nodes() == ["a", "c", "log", "pref-1"]
        pref = view.read_node("pref-1").to_dict()
        assert (pref["type"], pref["links"], pref["confidence"], pref["project"]) == (
            "preference",
            ["a", "b"],
            1.0,
            "ui",
        )
        assert view.read_node("log").node_type == "journal"
        assert view.read_node("log").links == ["c"]
        assert view.read_node("log").to_dict()["confidence"] == 0.25
        assert view.read_node("a").node_type == "task"
    assert index.apply_memory_batch([{"op": "delete", "id": "c"}], preview=True)["operations"] == 1


def test_a_failed_batch_removes_what_it_created_and_restores_what_it_deleted(nodes, snapshot):
    index = nodes.open()
    before = {name: index.read_node(name).to_dict() for name in index.list_nodes()}
    # The third operation fails when it is applied: a blank id cannot be written.
    with pytest.raises(_lorewood.LorewoodError, match="the id given is blank"):
        index.apply_memory_batch(
            [
                {"op": "create", "id": "new", "kind": "task"},
                {"op": "delete", "id": "a"},
                {"op": "create", "id": " ", "kind": "task"},
            ]
        )
    # Restored as parsed from the backups (the file text is the canonical rendering).
    assert sorted(snapshot(nodes.root)) == ["a.md", "b.md", "c.md"]
    assert {name: index.read_node(name).to_dict() for name in index.list_nodes()} == before


@pytest.mark.parametrize(
    "record, error, message",
    [
        (
            {"op": "create", "id": "n"},
            ValueError,
            'memory batch "create" requires "kind" or "type"',
        ),
        (
            {"op": "create", "id": "n", "kind": "task", "type": "note"},
            ValueError,
            'memory batch "create" takes "kind" or "type", not both',
        ),
        ({"op": "create", "id": "n", "kind": "Task"}, ValueError, "unsupported memory kind: Task"),
        (
            {"op": "create", "id": "n", "kind": "task", "confidence": "high"},
            ValueError,
            'memory batch "create" has an invalid "confidence": expected a number',
        ),
        ({"op": "delete"}, ValueError, 'memory batch "delete" requires "id"'),
        (
            {"op": "create", "id": "n", "kind": "task", "links": "a"},
            ValueError,
            'memory batch "create" has an invalid "links": expected a list of text',
        ),
        (
            {"op": "create", "id": "n", "kind": "task", "links": '["a", 1]'},
            ValueError,
            'memory batch "create" has an invalid "links": expected a list of text',
        ),
        (
            {"op": "create", "id": "n", "kind": "task", "links": ["a", 1]},
            TypeError,
            "argument 'operations'",
        ),
        (
            {"op": "create", "id": "n", "kind": "task", "body": 3},
            TypeError,
            "argument 'operations': item 0 has a int value for key \"body\", expected str",
        ),
        # Only a create record takes a list or a number.
        (
            {"op": "update", "id": "a", "body": "x", "links": ["a"]},
            TypeError,
            "argument 'operations': item 0 has a list value for key \"links\", expected str",
        ),
        (
            {"action": "create"},
            ValueError,
            'unknown memory batch operation "": a record names its operation under the key "op", '
            'one of "update", "suppress", "unsuppress", "merge", "create", "delete"',
        ),
    ],
)
def test_create_and_delete_records_that_do_not_parse(nodes, snapshot, record, error, message):
    index = nodes.open()
    before = snapshot(nodes.root)
    with pytest.raises(error) as caught:
        index.apply_memory_batch([record])
    assert type(caught.value) is error and str(caught.value).startswith(message)
    assert snapshot(nodes.root) == before


@pytest.mark.parametrize(
    "operations, message",
    [
        ([{"op": "create", "id": "a", "kind": "task"}], "node a already exists at a.md"),
        (
            [{"op": "create", "id": "n", "kind": "task"}] * 2,
            "node n already exists at n.md",
        ),
        ([{"op": "delete", "id": "a"}, {"op": "delete", "id": "a"}], "node a not found"),
        (
            [{"op": "create", "id": ".lorewood/x", "kind": "task"}],
            "graph index error: node paths must not live under `.lorewood/`",
        ),
    ],
)
def test_create_and_delete_validation(nodes, snapshot, operations, message):
    index = nodes.open()
    before = snapshot(nodes.root)
    for preview in (True, False):
        with pytest.raises(_lorewood.LorewoodError) as caught:
            index.apply_memory_batch(operations, preview=preview)
        assert str(caught.value) == message
    assert snapshot(nodes.root) == before
