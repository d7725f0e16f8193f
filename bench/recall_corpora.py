"""Questions written for the Markdown corpora, and where recall puts their answers.

    python bench/recall_corpora.py [../shared/corpora] [-v]

Each corpus of ../shared/corpora is opened with open_vault; each question has the
pages that answer it (ids are paths without .md). The script prints, with -v,
the rank of the first answering page and recall's top three, then the mean
reciprocal rank and how many questions have an answer first and in the top 5.
A check that ranking makes sense on documentation and outlines, beside LoCoMo's
conversations; not a benchmark of speed.
"""

import os
import statistics
import sys

import lorewood

QUESTIONS = {
    "mkdocs-material-docs": [
        ("how do I change the primary color of my site", {"setup/changing-the-colors"}),
        ("add Disqus comments to pages", {"setup/adding-a-comment-system"}),
        (
            "make the site work offline without internet",
            {"setup/building-for-offline-usage", "plugins/offline"},
        ),
        ("render mathematical formulas with MathJax", {"reference/math"}),
        ("collapsible call-out boxes like note and warning", {"reference/admonitions"}),
        (
            "search does not work for Chinese text",
            {"blog/posts/chinese-search-support", "plugins/search", "setup/setting-up-site-search"},
        ),
        (
            "generate social preview images for links",
            {"setup/setting-up-social-cards", "plugins/social", "tutorials/social/basic"},
        ),
        (
            "show a version selector for several versions of the docs",
            {"setup/setting-up-versioning"},
        ),
        (
            "google analytics and cookie consent",
            {"setup/setting-up-site-analytics", "setup/ensuring-data-privacy"},
        ),
        ("how to report a bug", {"contributing/reporting-a-bug"}),
        ("changing the fonts", {"setup/changing-the-fonts"}),
        ("code blocks with line numbers and highlighting", {"reference/code-blocks"}),
    ],
    "foam-template": [
        ("how do I see all notes that link to the current note", {"docs/features/backlinking"}),
        ("create a new note for today automatically", {"docs/features/daily-notes"}),
        ("publish my notes to GitHub Pages", {"docs/publishing/publish-to-github-pages"}),
        ("insert an image copied to the clipboard", {"docs/features/paste-images-from-clipboard"}),
        ("visualize connections between notes as a graph", {"docs/features/graph-view"}),
        ("find notes that have no links", {"docs/tools/orphans"}),
        ("import my vault from Obsidian", {"docs/recipes/migrating-from-obsidian"}),
        (
            "keep notes in sync with git automatically",
            {"docs/recipes/automatic-git-syncing", "docs/getting-started/sync-notes"},
        ),
        ("templates for new notes", {"docs/features/templates"}),
        ("math equations with katex", {"docs/publishing/math-support-with-katex"}),
        ("Graph View", {"docs/features/graph-view"}),
    ],
    "logseq-docs": [
        (
            "how do I make flashcards for spaced repetition",
            {"pages/Flashcards", "pages/Spaced Repetition", "pages/Cloze"},
        ),
        ("query blocks with datalog", {"pages/Advanced Queries", "pages/Learn Datalog Today"}),
        (
            "sync my graph between phone and laptop",
            {"pages/How to sync your Logseq graph across devices", "pages/Logseq Sync"},
        ),
        ("keyboard shortcuts", {"pages/Keyboard shortcuts"}),
        (
            "what is the difference between block embeds and block references",
            {"pages/The difference between block embeds and block references"},
        ),
        (
            "draw on a whiteboard with a pencil",
            {"pages/Whiteboard___Tool___Pencil", "pages/Whiteboard"},
        ),
        ("highlight text in a PDF", {"pages/PDF highlights"}),
        ("custom css theme", {"pages/custom.css", "pages/Custom theme"}),
        ("namespaces", {"pages/Namespaces"}),
        ("automatically commit changes to git", {"pages/Git Auto-Commit"}),
        ("tasks with TODO and DOING", {"pages/Tasks"}),
    ],
}


def main():
    args = [a for a in sys.argv[1:] if a != "-v"]
    corpora = (
        args[0]
        if args
        else os.path.join(os.path.dirname(__file__), "..", "..", "shared", "corpora")
    )
    ranks = []
    for corpus, questions in QUESTIONS.items():
        index = lorewood.open_vault(os.path.join(corpora, corpus))
        for question, expected in questions:
            hits = [h["id"] for h in index.recall(question, limit=20)]
            rank = next((k + 1 for k, h in enumerate(hits) if h in expected), None)
            ranks.append(rank)
            if "-v" in sys.argv:
                print(f"{corpus[:6]} {rank!s:>4}  {question}  -> {hits[:3]}")
    mrr = statistics.mean(1 / r if r else 0 for r in ranks)
    first = sum(r == 1 for r in ranks)
    top5 = sum(bool(r) and r <= 5 for r in ranks)
    print(f"MRR {mrr:.3f}, answer first {first}, in the top 5 {top5}, of {len(ranks)} questions")


if __name__ == "__main__":
    main()
