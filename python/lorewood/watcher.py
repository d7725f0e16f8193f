"""Keep an open index current while people and programs edit its files.

    watcher = lorewood.watch(index)

    # asyncio: each report is what one refresh changed (never empty)
    async for report in watcher:
        print(report["changed"])

    # a plain thread, started and stopped by the caller
    thread = threading.Thread(target=watcher.run, args=(on_report,))
    thread.start()
    ...
    watcher.stop()
    thread.join()

The file system tells the watcher what changed (inotify, through the optional
extra ``lorewood[watch]``), so nothing is polled while the files rest. Events
are gathered until the tree is quiet for ``step_ms`` (at most ``debounce_ms``),
so an editor's save, several events, makes one refresh. A burst of file
events runs ``index.refresh_files()`` on those files alone, so a change costs
the same whatever the size of the tree; a burst that touches a directory (a
folder created, moved or removed, whose files the events may not list) runs
``index.refresh()``, which walks the tree and re-reads the files whose stamp
changed. Writes
the index makes itself (mutations, batches) come back as events, but their
refresh finds the entries as the index already holds them and reports nothing,
so they never show as external changes; events under the state directory
``.lorewood`` and of the temporary files of node writes are ignored outright.
When the root disappears, the refresh fails and the iteration raises that
``LorewoodError``.
"""

from __future__ import annotations

import asyncio
import os
import threading
from collections.abc import AsyncIterator, Callable, Iterator
from typing import TYPE_CHECKING, Any

from lorewood.extras import require_extra

if TYPE_CHECKING:
    from _lorewood import GraphIndex

    from lorewood.types import RefreshReport

__all__ = ["IndexWatcher", "watch"]

_STATE_DIR = ".lorewood"


def _is_node_temp_name(name: str) -> bool:
    """The temporary name of a node write: ".tmp" and six letters or digits."""
    return len(name) == 10 and name.startswith(".tmp") and name[4:].isalnum() and name.isascii()


class IndexWatcher:
    """Refreshes ``index`` after every burst of changes under its root.

    Iterate it (``for`` in a thread of your own, or ``async for``) to run it;
    ``stop()`` ends the iteration from any thread. A watcher runs once.
    """

    def __init__(self, index: GraphIndex, *, debounce_ms: int = 200, step_ms: int = 30) -> None:
        require_extra("watch")
        self.index = index
        self.debounce_ms = debounce_ms
        self.step_ms = step_ms
        self._root = os.path.realpath(index.root_path)
        self._state = os.path.join(self._root, _STATE_DIR)
        self._stop = threading.Event()
        self._async_stop: asyncio.Event | None = None
        self._loop: asyncio.AbstractEventLoop | None = None

    def _relevant(self, _change: Any, path: str) -> bool:
        if path == self._state or path.startswith(self._state + os.sep):
            return False
        return not _is_node_temp_name(os.path.basename(path))

    def _changed_files(self, changes: set[tuple[Any, str]]) -> list[str] | None:
        """The paths of the changed files relative to the root, or None when a
        change may concern a directory (only a walk then finds what changed)."""
        import watchfiles

        files = []
        for change, path in changes:
            if change == watchfiles.Change.deleted:
                # The event does not say what was deleted: a node file ends in
                # ".md", anything else may have been a folder of notes.
                if not path.endswith(".md"):
                    return None
            elif os.path.isdir(path):
                return None
            files.append(os.path.relpath(path, self._root))
        return files

    def _refresh(self, changes: set[tuple[Any, str]] | None = None) -> RefreshReport | None:
        files = self._changed_files(changes) if changes is not None else None
        report = self.index.refresh() if files is None else self.index.refresh_files(files)
        if report["added"] or report["changed"] or report["removed"] or report["failed"]:
            return report
        return None

    def stop(self) -> None:
        """Ends the iteration (safe from any thread, also before it starts)."""
        self._stop.set()
        if self._loop is not None and self._async_stop is not None:
            self._loop.call_soon_threadsafe(self._async_stop.set)

    def __iter__(self) -> Iterator[RefreshReport]:
        import watchfiles

        # What changed between the open and the start is taken in first.
        if (report := self._refresh()) is not None:
            yield report
        for changes in watchfiles.watch(
            self._root,
            watch_filter=self._relevant,
            debounce=self.debounce_ms,
            step=self.step_ms,
            stop_event=self._stop,
            rust_timeout=100,
            yield_on_timeout=False,
            raise_interrupt=False,
        ):
            if (report := self._refresh(changes)) is not None:
                yield report

    async def __aiter__(self) -> AsyncIterator[RefreshReport]:
        import watchfiles

        self._loop = asyncio.get_running_loop()
        self._async_stop = asyncio.Event()
        if self._stop.is_set():
            return
        if (report := self._refresh()) is not None:
            yield report
        async for changes in watchfiles.awatch(
            self._root,
            watch_filter=self._relevant,
            debounce=self.debounce_ms,
            step=self.step_ms,
            stop_event=self._async_stop,
            rust_timeout=100,
            yield_on_timeout=False,
        ):
            if (report := self._refresh(changes)) is not None:
                yield report

    def run(self, on_report: Callable[[RefreshReport], object] | None = None) -> None:
        """Iterates until ``stop()``, passing each report to ``on_report``: the
        target of a thread the caller starts."""
        for report in self:
            if on_report is not None:
                on_report(report)


def watch(index: GraphIndex, *, debounce_ms: int = 200, step_ms: int = 30) -> IndexWatcher:
    """A watcher that keeps ``index`` current (needs ``lorewood[watch]``).

    Nothing runs until the caller iterates it; see ``IndexWatcher``.
    """
    return IndexWatcher(index, debounce_ms=debounce_ms, step_ms=step_ms)
