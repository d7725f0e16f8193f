"""Median latency of awaitable reads on a generated graph.

    python bench/async_bench.py /tmp/vault100k [--repeat 9]

Each awaitable call works on a copy of the index taken at call time, so the
figures include that copy. Run against a Release build of the module.
"""

import argparse
import asyncio
import statistics
import time

import _lorewood
from timing import spread


async def median_ms(make_call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        await make_call()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


async def run(index, repeat):
    node_id = spread(sorted(index.list_nodes()), 1)[0]
    cases = [
        (f"traverse_async({node_id!r}, 1)", lambda: index.traverse_async(node_id, 1)),
        (f"read_node_async({node_id!r})", lambda: index.read_node_async(node_id)),
    ]
    for label, make_call in cases:
        print(f"{label}: {await median_ms(make_call, repeat):.1f} ms median")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--repeat", type=int, default=9)
    args = parser.parse_args()
    index = _lorewood.open_index(args.root)
    print(f"{len(index)} nodes")
    asyncio.run(run(index, args.repeat))


if __name__ == "__main__":
    main()
