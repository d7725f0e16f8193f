"""Read-path figures of this build against a baseline build and SQLite FTS5, in one run.

    python bench/index_figures_bench.py /tmp/vault100k [--baseline DIR] [--rounds 3]
        [--repeat 15] [--fts-db PATH]

DIR holds another build of `_lorewood` (for example main's, installed with
`pip install --target DIR .` from its checkout). Each round opens the root once
per build, in a fresh process, alternating between the builds; each process
reports its open time, the growth of its resident set once the index is open
and again after every timed call (so that structures built on first use are
counted), and the median latency of: a selective search (a body word that hits
about 1% of the nodes), a search that hits nothing, backlinks, depth-3
traversals, the change feed of a time after every file (which reads every
file's time: the stat-all floor) and hybrid searches. The resident set is
reported once open, after the first search (the keyword index), after the
first backlinks (the kept edges), after every timed call, and after a recall
(its words index). The report gives each
figure's median over the rounds, and this build's ratio to the baseline.

SQLite FTS5 with the trigram tokenizer, over the same texts (id, type, body and
frontmatter text of every node), answers the same two searches in the parent
process; the table is built once into --fts-db and reused while the root is
unchanged. Every process also checks that its answers equal the baseline's
(a digest of each call's result).
"""

import argparse
import hashlib
import json
import os
import re
import sqlite3
import statistics
import subprocess
import sys
import time

from timing import median_ms, spread

CHILD = r"""
import hashlib, json, sys, time
import _lorewood
from timing import median_ms, spread

def rss():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024

root, word, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
base = rss()
start = time.perf_counter()
index = _lorewood.open_index(root)
figures = {"open_s": time.perf_counter() - start, "rss_open": rss() - base}
ids = index.list_nodes()
# The structures built at first use, one kind at a time.
index.search(word)
figures["rss_keywords"] = rss() - base
index.backlinks(ids[0])
figures["rss_edges"] = rss() - base
probes = spread(ids, 9)
seeds = spread(ids, 2)
scores = {node_id: (k % 100) / 100 for k, node_id in enumerate(spread(ids, 100))}
far_future = 2**62
as_of = 1_800_000_000  # fixed, so that recency and the answers do not move with the clock
def walked(result):
    # Traversal nodes print with their addresses: compare what they hold.
    return [(n.id, n.depth, n.path) for n in result.nodes]


cases = {
    "search_selective_ms": lambda: index.search(word),
    "search_nothing_ms": lambda: index.search("zqxjzqxjzqxj"),
    "search_empty_ms": lambda: index.search(),
    "backlinks_ms": lambda: [index.backlinks(p) for p in probes],
    "traverse3_bfs_ms": lambda: [walked(index.traverse(p, 3, "bfs")) for p in probes],
    "traverse3_dfs_ms": lambda: [walked(index.traverse(p, 3, "dfs")) for p in probes],
    "stat_all_ms": lambda: index.changed_since(far_future),
    "changed_since_0_ms": lambda: index.changed_since(0),
    "hybrid_nothing_ms": lambda: index.hybrid_search("zqxjzqxjzqxj", as_of_unix=as_of),
    "hybrid_selective_ms": lambda: index.hybrid_search(word, seed_ids=seeds,
                                                        semantic_scores=scores, as_of_unix=as_of),
}
per_call = {"backlinks_ms": len(probes), "traverse3_bfs_ms": len(probes),
            "traverse3_dfs_ms": len(probes)}
digests = {}
for name, call in cases.items():
    digests[name] = hashlib.sha256(repr(call()).encode()).hexdigest()[:16]
    figures[name] = median_ms(call, repeat) / per_call.get(name, 1)
figures["rss_calls"] = rss() - base
if hasattr(index, "recall"):
    index.recall(word)
figures["rss_warm"] = rss() - base
figures["hits"] = len(index.search(word, limit=2**64 - 1))
print(json.dumps({"figures": figures, "digests": digests}))
"""


def tree_bytes(root):
    total = 0
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != ".lorewood"]
        total += sum(os.path.getsize(os.path.join(folder, f)) for f in files if f.endswith(".md"))
    return total


def node_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != ".lorewood"]
        for name in files:
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def split_node(text):
    """(frontmatter text, body) of a node file."""
    if text.startswith("---\n"):
        end = text.find("\n---\n", 4)
        if end >= 0:
            return text[4:end], text[end + 5 :]
    return "", text


def fts_table(root, path):
    """An FTS5 trigram table over the nodes of `root`, built once into `path`."""
    stamp = f"{os.path.abspath(root)} {os.stat(root).st_mtime_ns} {tree_bytes(root)}"
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE IF NOT EXISTS stamp(text)")
    if db.execute("SELECT text FROM stamp").fetchone() == (stamp,):
        return db
    db.execute("DROP TABLE IF EXISTS nodes")
    db.execute("DELETE FROM stamp")
    db.execute("CREATE VIRTUAL TABLE nodes USING fts5(id, type, body, meta, tokenize='trigram')")
    rows = []
    for file in node_files(root):
        with open(file, encoding="utf-8") as f:
            meta, body = split_node(f.read())
        fields = dict(re.findall(r"^(id|type): (.*)$", meta, re.M))
        rows.append((fields.get("id", ""), fields.get("type", ""), body, meta))
    db.executemany("INSERT INTO nodes VALUES (?, ?, ?, ?)", rows)
    db.execute("INSERT INTO stamp VALUES (?)", (stamp,))
    db.commit()
    return db


def selective_word(db, root, count, share=0.01, candidates=60):
    """A body word whose FTS5 hit count is closest to `share` of the nodes."""
    files = sorted(node_files(root))
    words = []
    for file in spread(files, 20):
        with open(file, encoding="utf-8") as f:
            for word in re.findall(r"\b[a-z]{5,10}\b", split_node(f.read())[1]):
                if word not in words:
                    words.append(word)
    target = share * count
    best = None
    for word in words[:candidates]:
        hits = db.execute("SELECT count(*) FROM nodes WHERE nodes MATCH ?", (f'"{word}"',))
        hits = hits.fetchone()[0]
        if best is None or abs(hits - target) < abs(best[1] - target):
            best = (word, hits)
    return best[0]


def run_child(root, word, repeat, module_dir):
    env = dict(os.environ)
    here = os.path.dirname(os.path.abspath(__file__))
    env["PYTHONPATH"] = os.pathsep.join(p for p in (module_dir, here) if p)
    out = subprocess.run(
        [sys.executable, "-c", CHILD, root, word, str(repeat)],
        check=True,
        capture_output=True,
        text=True,
        env=env,
    ).stdout
    return json.loads(out)


def fts_figures(db, word, repeat):
    def query(text):
        return lambda: db.execute(
            "SELECT id FROM nodes WHERE nodes MATCH ?", (f'"{text}"',)
        ).fetchall()

    return {
        "search_selective_ms": median_ms(query(word), repeat),
        "search_nothing_ms": median_ms(query("zqxjzqxjzqxj"), repeat),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--baseline", help="folder holding another build of _lorewood")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repeat", type=int, default=15)
    parser.add_argument("--fts-db", help="where to keep the FTS5 table (default: beside /tmp)")
    args = parser.parse_args()

    size = tree_bytes(args.root)
    fts_path = args.fts_db or f"/tmp/{os.path.basename(os.path.abspath(args.root))}.fts5.sqlite"
    start = time.perf_counter()
    db = fts_table(args.root, fts_path)
    count = db.execute("SELECT count(*) FROM nodes").fetchone()[0]
    word = selective_word(db, args.root, count)
    print(
        f"{count} nodes, {size} node-file bytes; FTS5 ready in {time.perf_counter() - start:.0f} s"
    )
    print(f"selective word: {word!r}")

    builds = {"this": None}
    if args.baseline:
        builds["baseline"] = args.baseline
    runs = {name: [] for name in builds}
    for _ in range(args.rounds):
        for name, module_dir in builds.items():
            runs[name].append(run_child(args.root, word, args.repeat, module_dir))
        runs.setdefault("fts5", []).append({"figures": fts_figures(db, word, args.repeat)})

    def median(name, key):
        values = [r["figures"][key] for r in runs[name] if key in r["figures"]]
        return statistics.median(values) if values else None

    keys = list(runs["this"][0]["figures"])
    columns = list(runs)
    print(f"{'figure':24}" + "".join(f"{c:>14}" for c in columns) + "   this/baseline")
    for key in keys:
        row = [median(c, key) for c in columns]
        ratio = ""
        if args.baseline and row[0] is not None and row[1]:
            ratio = f"{row[0] / row[1]:10.2f}x"
        cells = "".join(f"{'':>14}" if v is None else f"{v:14.3f}" for v in row)
        print(f"{key:24}{cells}   {ratio}")
    stages = {
        "rss_open": "once open",
        "rss_keywords": "+ keyword index",
        "rss_edges": "+ kept edges",
        "rss_calls": "after every timed call",
        "rss_warm": "+ recall's words index",
    }
    for name in builds:
        for key, label in stages.items():
            if median(name, key) is not None:
                print(f"{name}: {median(name, key) / size:.3f} bytes per node-file byte, {label}")
    this = median("this", "hybrid_nothing_ms") / median("this", "stat_all_ms")
    print(f"this: hybrid_search of nothing / stat-all floor = {this:.2f}")
    if args.baseline:
        same = all(
            r["digests"] == runs["baseline"][0]["digests"]
            for rs in runs.values()
            for r in rs
            if "digests" in r
        )
        print(f"answers identical across builds and rounds: {same}")
    digest = hashlib.sha256(json.dumps(runs["this"][0]["digests"]).encode()).hexdigest()[:16]
    print(f"answer digest: {digest}")


if __name__ == "__main__":
    main()
