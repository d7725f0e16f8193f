"""Median latency of keyword search, the change feed and hybrid search.

    python bench/search_bench.py /tmp/vault100k [--repeat 15]

The graph comes from gen_vault.py; run against a Release build of the module.
Each figure is the median over `repeat` calls of one Python call, conversion of
the result included. The selective query is a body word chosen (untimed) so
that it hits about 1% of the nodes.
"""

import argparse
import re
import time

import _lorewood
from timing import median_ms, spread

UNLIMITED = 2**64 - 1


def selective_word(index, ids, share=0.01, candidates=40):
    """A body word whose hit count is closest to `share` of the nodes."""
    words = []
    for node_id in spread(ids, 20):
        for word in re.findall(r"\b[a-z]{5,10}\b", index.read_node(node_id).body):
            if word not in words:
                words.append(word)
    target = share * len(ids)
    best = None
    for word in words[:candidates]:
        hits = len(index.search(word, limit=UNLIMITED))
        if best is None or abs(hits - target) < abs(best[1] - target):
            best = (word, hits)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--repeat", type=int, default=15)
    args = parser.parse_args()

    start = time.perf_counter()
    index = _lorewood.open_index(args.root)
    ids = sorted(index.list_nodes())
    print(f"open: {time.perf_counter() - start:.2f} s, {len(ids)} nodes")

    word, hits = selective_word(index, ids)
    seeds = spread(ids, 2)
    scores = {node_id: (k % 100) / 100 for k, node_id in enumerate(spread(ids, 100))}
    cases = [
        (f"search({word!r}) [{hits} hits]", lambda: index.search(word)),
        ("search('zzzzzzzzzzzz') [no hits]", lambda: index.search("zzzzzzzzzzzz")),
        ("search()", lambda: index.search()),
        ("changed_since(0)", lambda: index.changed_since(0)),
        (
            f"hybrid_search({word!r}, 2 seeds, 100 semantic scores)",
            lambda: index.hybrid_search(word, seed_ids=seeds, semantic_scores=scores),
        ),
    ]
    for label, call in cases:
        size = len(call())
        print(f"{label}: {median_ms(call, args.repeat):.1f} ms median, {size} results")


if __name__ == "__main__":
    main()
