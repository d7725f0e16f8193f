"""Open real note collections with lorewood.open_vault and report what it sees.

    python bench/corpora_report.py [/work/shared/corpora] [--repeat 7]

For each corpus folder (with its <name>.attachments.tsv listing beside it):
files, nodes, problems, link occurrences by kind resolved to notes, to
attachments or to nothing, the open time (median, and as a ratio to the floor
of reading every .md file once from Python in the same run, in wall and in
processor time), what the strict
open_index says, and five questions with what search returns. Links are
counted on a temporary copy with an empty stand-in file at every listed
attachment path (the attachments themselves are not in the corpora).
"""

import argparse
import collections
import os
import shutil
import statistics
import sys
import tempfile
import time

import lorewood
from timing import median_ms

QUESTIONS = {
    "foam-template": [
        ("How do I create notes from a template?", "template"),
        ("How do I publish my notes to GitHub Pages?", "github pages"),
        ("Where do I see the notes that link to this one?", "backlink"),
        ("How do daily notes work?", "daily note"),
        ("Can I embed one note in another?", "embed"),
    ],
    "logseq-docs": [
        ("How do I write a query?", "advanced quer"),
        ("How do flashcards work?", "flashcard"),
        ("How do I sync my graph across devices?", "sync"),
        ("What is a block reference?", "block reference"),
        ("How do namespaces work?", "namespace"),
    ],
    "mkdocs-material-docs": [
        ("How do I set up a blog?", "blog"),
        ("How do I change the colors?", "color"),
        ("How do I add comments to pages?", "comment"),
        ("Can the site work offline?", "offline"),
        ("How do I get social cards?", "social card"),
    ],
}


def median_cpu_ms(call, repeat):
    """The median processor time of `call()` (all threads of this process), in ms:
    steadier than wall time on a shared machine."""
    times = []
    for _ in range(repeat):
        start = time.process_time()
        call()
        times.append((time.process_time() - start) * 1000)
    return statistics.median(times)


def listed_attachments(corpora, name):
    listing = os.path.join(corpora, name + ".attachments.tsv")
    if not os.path.exists(listing):
        return []
    with open(listing, encoding="utf-8") as lines:
        return [line.rstrip("\n").split("\t")[0] for line in lines if line.strip()]


def with_stand_ins(source, attachments, dest):
    shutil.copytree(source, dest)
    for relative in attachments:
        path = os.path.join(dest, relative)
        os.makedirs(os.path.dirname(path) or dest, exist_ok=True)
        open(path, "ab").close()


def read_all_markdown(root):
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith(".md"):
                with open(os.path.join(folder, name), "rb") as file:
                    file.read()


def link_counts(index):
    counts = collections.Counter()
    for node_id in index.list_nodes():
        for link in index.links(node_id):
            state = "note" if link["node"] else "attachment" if link["attachment"] else "none"
            counts[link["kind"], state] += 1
    return counts


def strict_outcome(root):
    try:
        return f"opens, {len(lorewood.open_index(root))} nodes"
    except lorewood.LorewoodError as error:
        return "fails: " + str(error).splitlines()[0][:110]


def report(corpora, name, repeat):
    root = os.path.join(corpora, name)
    md_files = sum(1 for folder, _, names in os.walk(root) for n in names if n.endswith(".md"))
    attachments = listed_attachments(corpora, name)
    index = lorewood.open_vault(root)
    open_ms = median_ms(lambda: lorewood.open_vault(root), repeat)
    floor_ms = median_ms(lambda: read_all_markdown(root), repeat)
    open_cpu = median_cpu_ms(lambda: lorewood.open_vault(root), repeat)
    floor_cpu = median_cpu_ms(lambda: read_all_markdown(root), repeat)
    print(f"## {name}")
    print(f"files: {md_files} .md + {len(attachments)} listed attachments; nodes: {len(index)}")
    print(f"problems: {len(index.problems)}")
    for problem in index.problems:
        print(f"  {problem['path']}: {problem['message']}")
    print(
        f"open_vault: median {open_ms:.1f} ms wall, {open_cpu:.1f} ms cpu over {repeat} runs; "
        f"reading every .md file: {floor_ms:.1f} ms wall, {floor_cpu:.1f} ms cpu; "
        f"ratio {open_ms / floor_ms:.1f} wall, {open_cpu / floor_cpu:.1f} cpu"
    )
    print(f"open_index (strict): {strict_outcome(root)}")

    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, name)
        with_stand_ins(root, attachments, copy)
        counts = link_counts(lorewood.open_vault(copy))
    totals = collections.Counter()
    print("link occurrences (kind: to notes / to attachments / unresolved):")
    for kind in ["wikilink", "markdown", "frontmatter"]:
        row = [counts[kind, state] for state in ("note", "attachment", "none")]
        totals.update(dict(zip(("note", "attachment", "none"), row, strict=True)))
        print(f"  {kind}: {row[0]} / {row[1]} / {row[2]}")
    print(f"  all: {totals['note']} / {totals['attachment']} / {totals['none']}")

    has_recall = hasattr(index, "recall")
    for question, query in QUESTIONS.get(name, []):
        hits = index.search(query, limit=3)
        found = ", ".join(f"{h['id']} ({h['score']})" for h in hits) or "nothing"
        print(f"Q: {question}  search({query!r}) -> {found}")
        if has_recall:
            print(f"   recall -> {index.recall(question)!r:.200}")
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("corpora", nargs="?", default="/work/shared/corpora")
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    names = sorted(
        entry
        for entry in os.listdir(args.corpora)
        if os.path.isdir(os.path.join(args.corpora, entry)) and entry != "LICENSES"
    )
    if not names:
        sys.exit(f"no corpus folders in {args.corpora}")
    for name in names:
        report(args.corpora, name, args.repeat)


if __name__ == "__main__":
    main()
