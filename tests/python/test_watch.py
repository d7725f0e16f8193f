"""lorewood.watch: an open index follows the files within a second."""

from __future__ import annotations

import asyncio
import os
import queue
import shutil
import threading
import time
from pathlib import Path

import _lorewood
import lorewood
import pytest

pytest.importorskip("watchfiles")


def note(node_id: str, body: str = "") -> str:
    return f"---\nid: {node_id}\ntype: note\n---\n{body}"


def next_report(reports: queue.Queue, timeout: float = 1.0) -> dict:
    return reports.get(timeout=timeout)


def test_thread_watcher_follows_changes_and_stays_quiet_for_own_writes(tmp_path: Path) -> None:
    (tmp_path / "a.md").write_text(note("a"))
    index = lorewood.open_index(str(tmp_path))
    # Bursts end after 100 ms of quiet: a pause of the writing thread (a
    # garbage collection) must not split one.
    watcher = lorewood.watch(index, step_ms=100)
    reports: queue.Queue = queue.Queue()
    thread = threading.Thread(target=watcher.run, args=(reports.put,))
    thread.start()
    try:
        time.sleep(0.2)
        # A burst of saves of one file is one report. Each save is whole (a
        # temporary file renamed over it, whose name the watcher ignores), so
        # no refresh can meet the file half written.
        for k in range(5):
            (tmp_path / ".tmpsave01").write_text(note("b", f"draft {k}\n"))
            os.replace(tmp_path / ".tmpsave01", tmp_path / "b.md")
        report = next_report(reports)
        assert report["added"] == ["b"]
        assert index.search("draft") and reports.empty()

        (tmp_path / "new" / "deep").mkdir(parents=True)
        (tmp_path / "new" / "deep" / "c.md").write_text(note("c", "[[a]]"))
        assert next_report(reports)["added"] == ["c"]
        assert index.backlinks("a") == ["c"]

        (tmp_path / "new" / "deep" / "c.md").rename(tmp_path / "c2.md")
        assert next_report(reports)["changed"] == ["c"]

        index.create_node("own", body="Written by the index.")
        index.update_node("a", "Also ours.")
        time.sleep(0.6)
        assert reports.empty()
    finally:
        watcher.stop()
        thread.join(timeout=2)
    assert not thread.is_alive()


def test_async_watcher_and_a_root_that_disappears(tmp_path: Path) -> None:
    root = tmp_path / "root"
    root.mkdir()
    (root / "a.md").write_text(note("a"))
    index = lorewood.open_vault(str(root))

    async def main() -> list[dict]:
        seen: list[dict] = []

        async def edit() -> None:
            await asyncio.sleep(0.2)
            (root / "a.md").write_text(note("a", "edited"))
            await asyncio.sleep(0.5)
            shutil.rmtree(root)

        task = asyncio.create_task(edit())
        with pytest.raises(_lorewood.LorewoodError, match="does not exist"):
            async for report in lorewood.watch(index):
                seen.append(report)
        await task
        return seen

    seen = asyncio.run(asyncio.wait_for(main(), timeout=5))
    assert [report["changed"] for report in seen] == [["a"]]
    assert index.list_nodes() == ["a"]


def test_stop_before_iteration_ends_it_at_once(tmp_path: Path) -> None:
    index = lorewood.open_index(str(tmp_path))
    watcher = lorewood.watch(index)
    watcher.stop()

    async def drain() -> list[dict]:
        return [report async for report in watcher]

    assert asyncio.run(asyncio.wait_for(drain(), timeout=2)) == []
