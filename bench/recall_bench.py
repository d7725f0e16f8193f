"""Recall on a large graph: latency, the size of the words index, and tantivy beside it.

    python bench/recall_bench.py /tmp/vault100k [--questions 40] [--repeat 5]
        [--baseline-module PATH/_lorewood.abi3.so] [--no-vectors] [--no-tantivy]

The graph comes from ../shared/bench/gen_vault.py; run against a Release build.
Figures (medians over questions x repeats, one Python call each, result
conversion included):

- open: open_index in fresh processes, alternating with --baseline-module (for
  example main's build) when given, so that both see the same machine load;
- first recall: the call that builds the words index (it is built at first use);
- words index: resident growth over that first call, after handing freed memory
  back to the system, per byte of node files;
- recall of eight-word questions, words only, then with 384-dimension vectors
  (random, deterministic) stored for every node;
- tantivy (PyPI `tantivy`, a bench-only dependency) over the same texts (title,
  tags, body, frontmatter strings, link texts; English stemming; the same field
  weights), same questions, top 10, each question asked of both in turn: the
  ratio is recall's p50 over tantivy's.

Latencies are given as wall time and as CPU time of the process (steadier when
other work shares the machine).

Questions are eight words taken from the bodies of nodes spread over the graph,
so they share words with many nodes, as questions do.

Stored vectors go to the state directory of the graph they are set on, so every
measurement after the opens runs on a copy of the graph made of hard links
(same file system), removed at the end: the graph itself is left as it was.
"""

import argparse
import ctypes
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import _lorewood
from timing import spread

DIMENSION = 384
FIELD_BOOSTS = {"title": 3.0, "tags": 2.0, "body": 1.0, "frontmatter": 1.0, "links": 1.0}
OPEN_CHILD = r"""
import importlib.util, json, sys, time
spec = importlib.util.spec_from_file_location("_lorewood", sys.argv[1])
module = importlib.util.module_from_spec(spec)
spec.loader.exec_module(module)
start = time.perf_counter()
module.open_index(sys.argv[2])
print(json.dumps(time.perf_counter() - start))
"""


def rss_bytes():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def trim_heap():
    try:
        ctypes.CDLL("libc.so.6").malloc_trim(0)
    except OSError:
        pass


def node_file_bytes(root):
    total = 0
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != ".lorewood"]
        total += sum(os.path.getsize(os.path.join(folder, f)) for f in files if f.endswith(".md"))
    return total


def open_seconds(module_path, root):
    out = subprocess.run(
        [sys.executable, "-c", OPEN_CHILD, module_path, root],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    return json.loads(out)


def compare_open(root, baseline, runs):
    modules = {"this build": _lorewood.__file__}
    if baseline:
        modules["baseline"] = baseline
    times = {name: [] for name in modules}
    for run in range(runs + 1):  # the first round warms the page cache
        for name, path in modules.items():
            seconds = open_seconds(path, root)
            if run:
                times[name].append(seconds)
    medians = {name: statistics.median(t) for name, t in times.items()}
    for name, median in medians.items():
        print(f"open ({name}): median {median:.3f} s over {runs} runs")
    if baseline:
        print(
            f"open ratio this build / baseline: {medians['this build'] / medians['baseline']:.3f}"
        )


def linked_copy(root):
    """A copy of the graph root whose files are hard links to the originals."""
    parent = tempfile.mkdtemp(prefix="recall-bench-", dir=os.path.dirname(os.path.abspath(root)))
    copy = os.path.join(parent, "graph")
    subprocess.run(["cp", "-al", root, copy], check=True)
    return parent, copy


def make_questions(index, ids, count):
    rng = random.Random(7)
    questions = []
    for node_id in spread(ids, count):
        words = re.findall(r"[a-z]{3,}", index.read_node(node_id).body)
        if len(words) >= 8:
            questions.append(" ".join(rng.sample(words, 8)))
    return questions


def latencies_ms(calls, questions, repeat):
    """Per call: (wall p50, wall p90, CPU p50) in ms. The calls run in turn on each
    question, so that they see the same machine load; CPU time (of every thread
    of this process) is the steadier figure on a busy machine."""
    wall = [[] for _ in calls]
    cpu = [[] for _ in calls]
    for _ in range(repeat):
        for question in questions:
            for k, call in enumerate(calls):
                start, start_cpu = time.perf_counter(), time.process_time()
                call(question)
                cpu[k].append((time.process_time() - start_cpu) * 1000)
                wall[k].append((time.perf_counter() - start) * 1000)
    figures = []
    for times, cpu_times in zip(wall, cpu, strict=True):
        times.sort()
        figures.append(
            (
                statistics.median(times),
                times[int(0.9 * (len(times) - 1))],
                statistics.median(cpu_times),
            )
        )
    return figures


def print_latency(name, figures):
    p50, p90, cpu = figures
    print(f"{name}: p50 {p50:.2f} ms, p90 {p90:.2f} ms, CPU p50 {cpu:.2f} ms")


def random_rows(rng, count):
    """`count` random vectors: NumPy rows when NumPy is there, else lists."""
    try:
        import numpy

        return numpy.random.default_rng(rng.randrange(2**32)).standard_normal(
            (count, DIMENSION), dtype=numpy.float32
        )
    except ImportError:
        return [[rng.gauss(0, 1) for _ in range(DIMENSION)] for _ in range(count)]


def store_random_vectors(index, ids):
    """Stores a random vector per node, 10 000 at a time; returns the seconds in set_vectors."""
    rng = random.Random(11)
    seconds = 0.0
    for begin in range(0, len(ids), 10_000):
        chunk = ids[begin : begin + 10_000]
        vectors = dict(zip(chunk, random_rows(rng, len(chunk)), strict=True))
        start = time.perf_counter()
        index.set_vectors("random-384", vectors)
        seconds += time.perf_counter() - start
    return seconds


def node_fields(node):
    """The texts recall indexes, for tantivy: title, tags, body, frontmatter, links."""
    data = node.to_dict()
    heading = re.search(r"^#{1,6}\s+(.+)$", node.body, re.M)
    title = data.get("title") if isinstance(data.get("title"), str) else None
    title = title or (heading.group(1) if heading else node.id)
    tags = data.get("tags") if isinstance(data.get("tags"), list) else []
    skip = {"id", "type", "links", "title", "tags", "body", "relative_path", "source"}
    strings = [v for k, v in data.items() if k not in skip and isinstance(v, str)]
    wikilinks = re.findall(r"\[\[([^\]|#]+)", node.body)
    return {
        "title": title,
        "tags": " ".join(t for t in tags if isinstance(t, str)),
        "body": node.body,
        "frontmatter": " ".join(strings),
        "links": " ".join(list(node.links) + wikilinks),
    }


def tantivy_search(index, ids):
    import tantivy

    builder = tantivy.SchemaBuilder()
    builder.add_text_field("id", stored=True, tokenizer_name="raw", index_option="basic")
    for name in FIELD_BOOSTS:
        builder.add_text_field(name, tokenizer_name="en_stem", index_option="freq")
    schema = builder.build()
    engine = tantivy.Index(schema)
    writer = engine.writer(heap_size=512_000_000, num_threads=2)
    start = time.perf_counter()
    for node_id in ids:
        writer.add_document(tantivy.Document(id=node_id, **node_fields(index.read_node(node_id))))
    writer.commit()
    writer.wait_merging_threads()
    engine.reload()
    print(f"tantivy: indexed {len(ids)} nodes in {time.perf_counter() - start:.1f} s")
    searcher = engine.searcher()

    def search(question):
        query = engine.parse_query(question, list(FIELD_BOOSTS), field_boosts=FIELD_BOOSTS)
        return [searcher.doc(address)["id"][0] for _, address in searcher.search(query, 10).hits]

    return search


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--questions", type=int, default=40)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--open-runs", type=int, default=3)
    parser.add_argument(
        "--baseline-module", help="another build's _lorewood.abi3.so to compare opens"
    )
    parser.add_argument("--no-vectors", action="store_true")
    parser.add_argument("--no-tantivy", action="store_true")
    args = parser.parse_args()

    compare_open(args.root, args.baseline_module, args.open_runs)
    parent, root = linked_copy(args.root)
    try:
        measure(args, root)
    finally:
        shutil.rmtree(parent)


def measure(args, root):
    index = _lorewood.open_index(root)
    ids = index.list_nodes()
    size = node_file_bytes(root)
    print(f"nodes: {len(ids)}, node file bytes: {size}")

    questions = make_questions(index, ids, args.questions)
    trim_heap()
    before = rss_bytes()
    start = time.perf_counter()
    index.recall(questions[0])
    first = time.perf_counter() - start
    trim_heap()
    grown = rss_bytes() - before
    print(f"first recall (builds the words index): {first:.2f} s")
    print(
        f"words index: {grown / 1e6:.1f} MB resident, {grown / size:.3f} bytes per node-file byte"
    )

    (words,) = latencies_ms([index.recall], questions, args.repeat)
    print_latency("recall, words only", words)

    if not args.no_vectors:
        seconds = store_random_vectors(index, ids)
        print(f"set_vectors: {len(ids)} vectors of {DIMENSION}, 10 000 a call: {seconds:.1f} s")
        rng = random.Random(13)
        vectors = {q: [rng.gauss(0, 1) for _ in range(DIMENSION)] for q in questions}
        (with_vectors,) = latencies_ms(
            [lambda q: index.recall(q, query_vector=vectors[q], vector_model="random-384")],
            questions,
            args.repeat,
        )
        print_latency(f"recall with {DIMENSION}-dimension vectors", with_vectors)

    if not args.no_tantivy:
        search = tantivy_search(index, ids)
        words, tantivy = latencies_ms([index.recall, search], questions, args.repeat)
        print_latency("recall, words only, beside tantivy", words)
        print_latency("tantivy, same questions", tantivy)
        print(
            f"recall / tantivy: p50 {words[0] / tantivy[0]:.2f}, CPU p50 {words[2] / tantivy[2]:.2f}"
        )


if __name__ == "__main__":
    main()
