"""Helpers shared by the benchmarks (run as scripts from this folder)."""

import statistics
import time


def median_ms(call, repeat):
    """The median wall time of `call()` over `repeat` calls, in milliseconds."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def spread(ids, count):
    """`count` ids evenly spread over the sorted list, first and last included."""
    if count <= 1 or len(ids) <= 1:
        return ids[:1]
    step = (len(ids) - 1) / (count - 1)
    return [ids[round(k * step)] for k in range(count)]
