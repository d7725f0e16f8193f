"""Cost of reading a graph root as a vault, against the strict open of the same root.

    python bench/vault_open_bench.py /tmp/vault100k [--repeat 3]

The root must open strictly (generate it with ../shared/bench/gen_vault.py), so
that the three ways of opening it index the same nodes: open_index (strict),
open_vault with links="strict" (lenient reading, dot names left out) and
open_vault (obsidian links as well). Each opens in a fresh process (the first
run warms the page cache); the report gives the median open time, its ratio to
the strict open (wall and processor time: the machine may be shared), the
resident memory growth, and the time of one backlinks call
and one depth-2 traversal, which resolve links in the mode's way.
"""

import argparse
import json
import statistics
import subprocess
import sys

CHILD = r"""
import json, sys, time
import lorewood

def rss_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])

root, mode = sys.argv[1], sys.argv[2]
before = rss_kib()
start = time.perf_counter()
cpu = time.process_time()
if mode == "open_index":
    index = lorewood.open_index(root)
else:
    index = lorewood.open_vault(root, links=mode)
opened = time.perf_counter() - start
cpu = time.process_time() - cpu
grown = rss_kib() - before
ids = index.list_nodes()
start = time.perf_counter()
index.backlinks(ids[len(ids) // 2])
backlinks = time.perf_counter() - start
start = time.perf_counter()
index.traverse(ids[len(ids) // 3], depth=2)
traverse = time.perf_counter() - start
print(json.dumps({"open": opened, "cpu": cpu, "rss_kib": grown, "nodes": len(index),
                  "backlinks": backlinks, "traverse": traverse}))
"""

MODES = ["open_index", "strict", "obsidian"]


def run(root, mode):
    out = subprocess.run(
        [sys.executable, "-c", CHILD, root, mode], check=True, capture_output=True, text=True
    ).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    run(args.root, "open_index")  # warms the page cache
    runs = {mode: [] for mode in MODES}
    for _ in range(args.repeat):  # interleaved, so that load changes hit every mode alike
        for mode in MODES:
            runs[mode].append(run(args.root, mode))
    base = statistics.median(r["open"] for r in runs["open_index"])
    base_cpu = statistics.median(r["cpu"] for r in runs["open_index"])
    for mode in MODES:
        rows = runs[mode]
        seconds = statistics.median(r["open"] for r in rows)
        cpu = statistics.median(r["cpu"] for r in rows)
        label = "open_index" if mode == "open_index" else f"open_vault(links={mode!r})"
        print(
            f"{label}: {rows[0]['nodes']} nodes, open median {seconds:.3f} s wall "
            f"(x{seconds / base:.2f} of open_index), {cpu:.3f} s cpu (x{cpu / base_cpu:.2f}), "
            f"rss +{max(r['rss_kib'] for r in rows) / 1024:.0f} MiB, "
            f"backlinks {statistics.median(r['backlinks'] for r in rows) * 1000:.1f} ms, "
            f"traverse depth 2 {statistics.median(r['traverse'] for r in rows) * 1000:.1f} ms"
        )


if __name__ == "__main__":
    main()
