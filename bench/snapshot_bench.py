"""Opening from a snapshot at scale, against the walk+stat floor and a full open.

    python bench/snapshot_bench.py /tmp/vault100k [--work /tmp/snapshot-bench] [--repeat 5]

The root is copied once to --work (the original is never changed). In one
run: the floor (GNU find walking the copy and stat-ing every node file: size,
both times, inode), a full open of the vault, an open from a valid snapshot
with nothing changed, and an open after 10 edits, 10 new and 10 deleted files
(each timed open then rewrites the snapshot, untimed, so that every round
starts from a valid snapshot). Figures are medians; ratios from the same run.
"""

from __future__ import annotations

import argparse
import os
import statistics
import time

import lorewood
from live_bench import churn, copy_root, node_files, walk_stat_floor
from timing import median_ms


def timed_ms(call) -> tuple[float, object]:
    start = time.perf_counter()
    result = call()
    return (time.perf_counter() - start) * 1000, result


def median_open_ms(call, repeat: int) -> float:
    """The median time of an open; freeing the index it gave is not timed."""
    times = []
    for _ in range(repeat):
        ms, index = timed_ms(call)
        del index
        times.append(ms)
    return statistics.median(times)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--work", default="/tmp/snapshot-bench")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    root = copy_root(args.root, args.work)
    files = node_files(root)
    snapshot_file = os.path.join(root, ".lorewood", "snapshot", "index.bin")
    if os.path.exists(snapshot_file):
        os.remove(snapshot_file)
    time.sleep(0.3)  # files written just before count as unsettled

    full = median_open_ms(lambda: lorewood.open_vault(root), args.repeat)
    write_ms, index = timed_ms(lambda: lorewood.open_vault(root, snapshot=True))
    size_mb = os.path.getsize(snapshot_file) / 1e6
    print(f"root {root}: {len(index)} nodes, snapshot {size_mb:.0f} MB")
    del index
    floor = median_ms(lambda: walk_stat_floor(root), 7)
    unchanged = median_open_ms(lambda: lorewood.open_vault(root, snapshot=True), args.repeat)

    churned = []
    for round_ in range(args.repeat):
        churn(root, files, round_)
        time.sleep(0.3)
        ms, index = timed_ms(lambda: lorewood.open_vault(root, snapshot=True))
        churned.append(ms)
        index.save_snapshot()  # what the open found, settled: the next round starts clean
        del index
    after_churn = statistics.median(churned)

    print(f"walk+stat floor (find)              {floor:8.1f} ms")
    print(f"full open (no snapshot)             {full:8.1f} ms  ratio {full / floor:.2f}")
    print(f"open that scans and writes it       {write_ms:8.1f} ms")
    print(
        f"open from snapshot, nothing changed {unchanged:8.1f} ms  ratio {unchanged / floor:.2f}"
        f"  (target <= 350 ms and <= 3 x floor = {3 * floor:.0f} ms)"
    )
    print(
        f"open from snapshot, 10/10/10 churn  {after_churn:8.1f} ms"
        f"  ratio {after_churn / floor:.2f}"
    )


if __name__ == "__main__":
    main()
