"""open_vault, problems, links and the [index] configuration table: folders of
notes as people keep them."""

from __future__ import annotations

import inspect
import json
import os
import subprocess
import sys
from pathlib import Path

import _lorewood
import lorewood
import pytest

MESSY = {
    "Home.md": "# Home\nSee [[projects/plan|the plan]] and [[ideas]].\n",
    "projects/Plan.md": "---\ntitle: Plan\ntags: [work]\n---\nDeploy on Friday. Back to [[home]].\n",
    "Ideas.md": "---\nid: ideas-2024\ntype: idea\n---\nLinks: [plan](projects/Plan.md), ![d](img/d.png)\n",
    "img/d.png": "",
    ".obsidian/workspace.md": "not a note",
    ".trash/Old.md": "---\nid: [\n---\n",
    "templates/Daily.md": "{{date}}",
    "broken/yaml.md": "---\nid: [\n---\n",
    "broken/list.md": "---\n- a\n---\n",
}


def write_file(root: Path, relative: str, text: str) -> None:
    path = root / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8", newline="")


def write_vault(root: Path, files: dict[str, str]) -> str:
    for relative, text in files.items():
        write_file(root, relative, text)
    return str(root)


def test_open_vault_reads_notes_as_people_keep_them(tmp_path):
    vault = lorewood.open_vault(write_vault(tmp_path, MESSY), exclude=["templates"])
    assert vault.list_nodes() == ["Home", "ideas-2024", "projects/Plan"]
    assert [p["path"] for p in vault.problems] == ["broken/list.md", "broken/yaml.md"]
    assert vault.problems[0]["message"].startswith("node parse error at ")
    plan = vault.read_node("projects/Plan")
    assert (plan.node_type, plan.to_dict()["title"]) == ("note", "Plan")
    assert vault.read_node("ideas-2024").node_type == "idea"
    # The strict open refuses the same folder at its first bad file.
    with pytest.raises(lorewood.LorewoodError):
        lorewood.open_index(str(tmp_path))


def test_links_name_notes_and_attachments(tmp_path):
    vault = lorewood.open_vault(write_vault(tmp_path, MESSY))
    assert vault.links("ideas-2024") == [
        {
            "text": "[plan](projects/Plan.md)",
            "target": "projects/Plan.md",
            "kind": "markdown",
            "node": "projects/Plan",
            "attachment": None,
        },
        {
            "text": "![d](img/d.png)",
            "target": "img/d.png",
            "kind": "markdown",
            "node": None,
            "attachment": "img/d.png",
        },
    ]
    # Letter case, folders and aliases: what a note app opens.
    assert [link["node"] for link in vault.links("Home")] == ["projects/Plan", "ideas-2024"]
    with pytest.raises(lorewood.LorewoodError, match="^node nope not found$"):
        vault.links("nope")


def test_unresolved_links_of_the_whole_graph(tmp_path):
    files = {"a.md": "[[b]] [[gone]] ![x](missing.png)", "b.md": "[[also gone#h]]"}
    vault = lorewood.open_vault(write_vault(tmp_path, files))
    assert vault.unresolved_links() == [
        {"source": "a", "text": "[[gone]]", "target": "gone", "kind": "wikilink"},
        {"source": "a", "text": "![x](missing.png)", "target": "missing.png", "kind": "markdown"},
        {"source": "b", "text": "[[also gone#h]]", "target": "also gone", "kind": "wikilink"},
    ]


def test_traversal_backlinks_recall_and_searches_follow_vault_links(tmp_path):
    vault = lorewood.open_vault(write_vault(tmp_path, MESSY))
    reached = [n.id for n in vault.traverse("Home", depth=1).nodes]
    assert reached == ["Home", "projects/Plan", "ideas-2024"]
    assert vault.backlinks("projects/Plan") == ["Home", "ideas-2024"]
    assert vault.recall_bundle("Home")["backlinks"] == ["projects/Plan"]
    hits = vault.hybrid_search("", seed_ids=["Home"])
    assert {h["id"]: h["signals"]["graph"] for h in hits} == {
        "Home": 1.0,
        "projects/Plan": 0.75,
        "ideas-2024": 0.75,
    }
    assert [h["id"] for h in vault.search("friday")] == ["projects/Plan"]


@pytest.mark.parametrize(
    ("arguments", "error", "message"),
    [
        ({"ids": "path"}, ValueError, "ids must be 'auto' or 'frontmatter', got \"path\""),
        ({"on_invalid": "ignore"}, ValueError, "on_invalid must be 'fail' or 'skip'"),
        ({"links": "Obsidian"}, ValueError, "links must be 'obsidian' or 'strict'"),
        ({"default_type": " "}, ValueError, "default_type must not be blank"),
        ({"exclude": ["a[b"]}, ValueError, "exclude pattern 'a[b' is not valid"),
        ({"exclude": "templates"}, TypeError, "argument 'exclude'"),
        ({"default_type": 3}, TypeError, "argument 'default_type'"),
    ],
)
def test_option_values_are_checked(tmp_path, arguments, error, message):
    with pytest.raises(error, match=message.replace("[", r"\[")):
        lorewood.open_vault(str(tmp_path), **arguments)


def test_strict_choices_restore_strict_reading(tmp_path):
    write_vault(tmp_path, {"a.md": "no frontmatter", "b.md": "---\nid: b\n---\n"})
    typed = lorewood.open_vault(str(tmp_path), default_type=None)
    assert typed.list_nodes() == []
    assert [p["message"].endswith("missing field `type`") for p in typed.problems] == [True, True]
    with pytest.raises(lorewood.LorewoodError, match="missing field `type`"):
        lorewood.open_vault(str(tmp_path), default_type=None, on_invalid="fail")


def test_open_vault_signature():
    parameters = inspect.signature(lorewood.open_vault).parameters
    assert {name: p.default for name, p in parameters.items()} == {
        "root": inspect.Parameter.empty,
        "ids": "auto",
        "default_type": "note",
        "on_invalid": "skip",
        "links": "obsidian",
        "exclude": None,
        "language": "english",
        "snapshot": False,
    }
    assert "open_vault" in lorewood.__all__
    assert _lorewood.__all__ == [n for n in lorewood.__all__ if n != "open_vault"]


CONFIG = '[storage]\nmode = "local"\nroot_path = "notes"\n'


@pytest.mark.parametrize(
    ("table", "nodes"),
    [
        ("", None),  # no [index]: strict, the folder does not open
        ('[index]\nmode = "vault"\nexclude = ["templates"]\n', ["Home", "ideas-2024"]),
        (
            '[index]\nids = "auto"\ndefault_type = "page"\non_invalid = "skip"\n',
            ["Home", "ideas-2024"],
        ),
    ],
)
def test_config_index_table_chooses_how_open_index_reads(tmp_path, table, nodes):
    files = {k: v for k, v in MESSY.items() if not k.startswith(("projects", "."))}
    write_vault(tmp_path / "notes", files)
    (tmp_path / "lorewood.toml").write_text(CONFIG + table, encoding="utf-8")
    config = lorewood.load_config(str(tmp_path / "lorewood.toml"))
    if nodes is None:
        with pytest.raises(lorewood.LorewoodError):
            config.open_index()
        return
    index = config.open_index()
    assert [n for n in index.list_nodes() if not n.startswith("templates")] == nodes
    if "page" in table:
        assert index.read_node("Home").node_type == "page"


@pytest.mark.parametrize(
    ("table", "message"),
    [
        ('[index]\nids = "paths"\n', 'key `index.ids` has unknown value "paths"'),
        ("[index]\nexclude = [1]\n", "key `index.exclude` must be an array of strings"),
        ('[index]\ndefault_type = ""\n', "[index].default_type must not be blank"),
        ('[index]\nexclude = ["a[b"]\n', "[index].exclude pattern 'a[b' is not valid"),
    ],
)
def test_config_index_table_is_validated(tmp_path, table, message):
    (tmp_path / "lorewood.toml").write_text(CONFIG + table, encoding="utf-8")
    with pytest.raises(lorewood.LorewoodError) as raised:
        lorewood.load_config(str(tmp_path / "lorewood.toml"))
    assert message in str(raised.value)


EDGES = """
import json, sys, lorewood
index = (lorewood.open_vault if sys.argv[2] == "vault" else lorewood.open_index)(sys.argv[1])
print(json.dumps({n: [[m.id for m in index.traverse(n, 1).nodes], index.backlinks(n)]
                  for n in index.list_nodes()}, sort_keys=True))
"""


@pytest.mark.parametrize("mode", ["strict", "vault"])
def test_shared_names_give_the_same_edges_in_every_process(tmp_path, mode):
    # Five notes share the file name "same"; each linking note names one of them.
    for folder in ["e", "b", "a/b", "c/d", "a"]:
        name = "same-" + folder.replace("/", "-")
        write_file(tmp_path, f"{folder}/same.md", f"---\nid: {name}\ntype: note\n---\n")
    linkers = {"l0.md": "l0", "x/l1.md": "l1", "c/l2.md": "l2", "a/b/c/l3.md": "l3"}
    for relative, node_id in linkers.items():
        write_file(tmp_path, relative, f"---\nid: {node_id}\ntype: note\n---\n[[same]]\n")
    runs = set()
    for seed in range(5):
        env = dict(os.environ, PYTHONHASHSEED=str(seed))
        result = subprocess.run(
            [sys.executable, "-c", EDGES, str(tmp_path), mode],
            env=env,
            capture_output=True,
            text=True,
            check=True,
        )
        runs.add(result.stdout)
    assert len(runs) == 1
    edges = json.loads(runs.pop())
    # The nearest file by folders, then the shorter path, then byte order.
    assert {node_id: edges[node_id][0][1:] for node_id in linkers.values()} == {
        "l0": ["same-a"],
        "l1": ["same-a"],
        "l2": ["same-c-d"],
        "l3": ["same-a-b"],
    }
    assert edges["same-a"][1] == ["l0", "l1"]
