"""Keeping an index current at scale: refresh against the walk+stat floor,
and the watcher's delay from a file write to the updated index.

    python bench/live_bench.py /tmp/vault100k [--work /tmp/live-bench] [--edits 200]

The root is copied once to --work (the original is never changed). The floor
is GNU find walking the copy and stat-ing every node file (size, both times,
inode), in the same run; figures are medians, ratios from one run.
"""

from __future__ import annotations

import argparse
import os
import queue
import shutil
import statistics
import subprocess
import threading
import time

import lorewood
from timing import median_ms


def copy_root(source: str, work: str) -> str:
    target = os.path.join(work, "root")
    if not os.path.isdir(target):
        os.makedirs(work, exist_ok=True)
        shutil.copytree(source, target, symlinks=True)
    return target


def node_files(root: str) -> list[str]:
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != ".lorewood"]
        found += [
            os.path.join(folder, f)
            for f in files
            if f.endswith(".md") and not f.startswith("bench-new-")
        ]
    return sorted(found)


def walk_stat_floor(root: str) -> None:
    subprocess.run(
        ["find", root, "-name", "*.md", "-printf", "%s %T@ %C@ %i\n"],
        stdout=subprocess.DEVNULL,
        check=True,
    )


def note(node_id: str, body: str) -> str:
    return f"---\nid: {node_id}\ntype: note\n---\n{body}\n"


def churn(root: str, files: list[str], round_: int) -> None:
    """10 edits, 10 new files, 10 deletions (files taken from the front of
    `files`, which loses the deleted ones)."""
    start = 0
    for path in files[start : start + 10]:
        with open(path, "a", encoding="utf-8") as out:
            out.write(f"\nEdited in round {round_}.\n")
    for path in files[start + 10 : start + 20]:
        os.remove(path)
    del files[start + 10 : start + 20]
    tag = f"{time.time_ns()}-{round_}"
    for k in range(10):
        with open(os.path.join(root, f"bench-new-{tag}-{k}.md"), "w", encoding="utf-8") as out:
            out.write(note(f"bench-new-{tag}-{k}", "New."))


def refresh_after_churn_ms(index, root: str, files: list[str], rounds: int) -> float:
    times = []
    for round_ in range(rounds):
        churn(root, files, round_)
        start = time.perf_counter()
        report = index.refresh()
        times.append((time.perf_counter() - start) * 1000)
        assert len(report["added"]) == 10 and len(report["removed"]) == 10, report
    return statistics.median(times)


def watcher_delays_ms(index, root: str, files: list[str], edits: int) -> list[float]:
    watcher = lorewood.watch(index)
    seen: queue.Queue = queue.Queue()
    thread = threading.Thread(target=watcher.run, args=(lambda r: seen.put(time.perf_counter()),))
    thread.start()
    time.sleep(0.5)
    delays = []
    try:
        for k in range(edits):
            path = files[-1 - (k % 50)]
            start = time.perf_counter()
            with open(path, "a", encoding="utf-8") as out:
                out.write(f"\nWatched edit {k}.\n")
            done = seen.get(timeout=5)
            delays.append((done - start) * 1000)
            while not seen.empty():
                seen.get_nowait()
    finally:
        watcher.stop()
        thread.join()
    return delays


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--work", default="/tmp/live-bench")
    parser.add_argument("--edits", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    root = copy_root(args.root, args.work)
    files = node_files(root)
    time.sleep(0.3)  # files written just before count as unsettled
    start = time.perf_counter()
    index = lorewood.open_index(root)
    open_ms = (time.perf_counter() - start) * 1000
    print(f"root {root}: {len(index)} nodes, open {open_ms:.0f} ms")

    floor = median_ms(lambda: walk_stat_floor(root), 7)
    unchanged = median_ms(index.refresh, 7)
    print(f"walk+stat floor (find)          {floor:8.1f} ms")
    print(f"refresh, nothing changed        {unchanged:8.1f} ms  ratio {unchanged / floor:.2f}")
    churned = refresh_after_churn_ms(index, root, files, args.rounds)
    print(
        f"refresh after 10/10/10 changes  {churned:8.1f} ms  ratio {churned / floor:.2f}"
        f"  (budget 1.5 x floor + 5 ms = {1.5 * floor + 5:.1f} ms)"
    )
    if args.edits:
        delays = sorted(watcher_delays_ms(index, root, files, args.edits))
        p50 = delays[len(delays) // 2]
        p99 = delays[min(len(delays) - 1, int(len(delays) * 0.99))]
        print(f"watcher delay over {len(delays)} edits: p50 {p50:.0f} ms, p99 {p99:.0f} ms")


if __name__ == "__main__":
    main()
