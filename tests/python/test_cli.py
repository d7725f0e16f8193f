"""The lorewood command line: every command in both output modes, exit codes,
errors on stderr, and the message for a missing optional dependency."""

from __future__ import annotations

import json
import subprocess
import sys
from pathlib import Path

import pytest
from click.testing import CliRunner
from lorewood.cli.app import cli


@pytest.fixture
def root(graph):
    graph.node("welcome.md", "welcome", body="# Welcome\nStart with [[design]].\n")
    graph.node(
        "design.md",
        "design",
        "decision",
        body="Files are the source of truth.\n",
        frontmatter="links:\n- welcome\ntags:\n- core\n",
    )
    graph.node("deploy.md", "deploy", "task", body="Run the tests, then deploy.\n")
    return graph.root


def run(*args: str, stdin: str | None = None):
    return CliRunner().invoke(cli, list(args), input=stdin, catch_exceptions=False)


def lorewood(root: Path, *args: str, stdin: str | None = None):
    return run(*args, "--root", str(root), stdin=stdin)


@pytest.mark.parametrize(
    ("args", "human", "check_json"),
    [
        (["show", "design"], "type: decision", lambda d: d["links"] == ["welcome"]),
        (["list"], "deploy\ttask\tdeploy.md", lambda d: [n["id"] for n in d] == ["deploy", "design", "welcome"]),
        (["list", "--tag", "core"], "design\tdecision", lambda d: [n["id"] for n in d] == ["design"]),
        (["search", "deploy"], "deploy\ttask", lambda d: d[0]["id"] == "deploy"),
        (["recall", "source of truth"], "design", lambda d: d[0]["id"] == "design"),
        (["traverse", "welcome", "--depth", "1"], "design (depth 1)", lambda d: [n["id"] for n in d["nodes"]] == ["welcome", "design"]),
        (["backlinks", "welcome"], "design", lambda d: d == ["design"]),
        (["show", "design", "--bundle"], "**Backlinks:** welcome", lambda d: d["backlinks"] == ["welcome"]),
    ],
)  # fmt: skip
def test_read_commands_print_text_and_json(root, args, human, check_json):
    text = lorewood(root, *args)
    assert text.exit_code == 0, text.stderr
    assert human in text.stdout
    as_json = lorewood(root, *args, "--json")
    assert as_json.exit_code == 0, as_json.stderr
    assert check_json(json.loads(as_json.stdout))


def test_remember_writes_a_memory_with_its_fields(root):
    result = lorewood(
        root,
        "remember",
        "Prefers dark mode in every editor.",
        "--kind",
        "preference",
        "--project",
        "lorewood",
        "--confidence",
        "1.5",
        "--link",
        "design",
        "--json",
    )
    assert result.exit_code == 0, result.stderr
    created = json.loads(result.stdout)
    assert created["id"] == "preference-prefers-dark-mode-in-every-editor"
    text = (root / created["relative_path"]).read_text()
    assert "type: preference" in text and "project: lorewood" in text
    assert "confidence: 1.0" in text and "- design" in text
    # The same text again gets a fresh id instead of failing.
    again = lorewood(root, "remember", "Prefers dark mode in every editor.", "-k", "preference")
    assert "preference-prefers-dark-mode-in-every-editor-2" in again.stdout


def test_remember_reads_the_body_from_stdin(root):
    result = lorewood(root, "remember", "-", "-k", "task", "--id", "t1", stdin="Ship it.\n")
    assert result.exit_code == 0, result.stderr
    assert (root / "t1.md").read_text().endswith("Ship it.\n")


def test_forget_hides_a_note_until_undone(root):
    assert lorewood(root, "forget", "deploy", "--reason", "done").exit_code == 0
    assert "suppressed_reason: done" in (root / "deploy.md").read_text()
    assert "deploy" not in lorewood(root, "list").stdout
    assert "deploy" in lorewood(root, "list", "--include-suppressed").stdout
    assert lorewood(root, "forget", "deploy", "--undo").exit_code == 0
    assert "deploy" in lorewood(root, "list").stdout


def test_batch_applies_json_lines_and_previews_without_writing(root, snapshot):
    lines = '{"op": "update", "id": "deploy", "body": "Deployed."}\n{"op": "suppress", "id": "welcome"}\n'
    before = snapshot(root)
    preview = lorewood(root, "batch", "-", "--preview", "--json", stdin=lines)
    assert json.loads(preview.stdout) == {"ok": True, "preview": True, "operations": 2}
    assert snapshot(root) == before
    applied = lorewood(root, "batch", "-", stdin=lines)
    assert applied.exit_code == 0, applied.stderr
    assert "update:deploy" in applied.stdout and "suppress:welcome" in applied.stdout
    assert (root / "deploy.md").read_text().endswith("Deployed.\n")


def test_failing_batch_changes_nothing(root, snapshot):
    batch = [
        {"op": "create", "id": "fresh", "kind": "task", "links": ["deploy"], "confidence": 0.4},
        {"op": "delete", "id": "welcome"},
        {"op": "update", "id": "deploy", "body": "changed"},
        {"op": "merge", "target_id": "design", "source_id": "missing"},
    ]
    before = snapshot(root)
    result = lorewood(root, "batch", "-", stdin=json.dumps({"operations": batch}))
    assert result.exit_code == 1
    assert result.stderr == "lorewood: error: node missing not found\n"
    assert snapshot(root) == before


@pytest.mark.parametrize(
    ("args", "stdin", "code", "message"),
    [
        (["show", "missing"], None, 1, "node missing not found"),
        (["backlinks", "missing"], None, 1, "node missing not found"),
        (["remember", "x", "--id", "design", "-k", "task"], None, 1, "node design already exists"),
        (["remember", "x", "-k", "Preference"], None, 2, "'Preference' is not one of"),
        (["traverse", "welcome", "--order", "up"], None, 2, "'up' is not one of"),
        (["search", "x", "--since", "yesterday"], None, 2, "neither seconds since the epoch"),
        (["batch", "-"], "[{\"op\": \"rename\"}]", 2, 'unknown memory batch operation "rename"'),
        (["batch", "-"], "[{\"op\": \"suppress\", \"id\": null}]", 2, "'id' is null, expected text"),
        (["batch", "-"], "{not json", 2, "not JSON"),
        (["batch", "-"], "{\"op\": \"update\"}\n[1]\n", 2, "record 1 is list"),
    ],
)  # fmt: skip
def test_failures_exit_with_their_code_and_one_line(root, args, stdin, code, message):
    result = lorewood(root, *args, stdin=stdin)
    assert result.exit_code == code
    assert message in result.stderr
    assert result.stdout == ""


def test_an_unopenable_root_exits_with_3(tmp_path, graph):
    missing = run("list", "--root", str(tmp_path / "nowhere"))
    assert missing.exit_code == 3
    assert "does not exist or is not a directory" in missing.stderr
    graph.file("broken.md", "no frontmatter here\n")
    broken = run("list", "--root", str(graph.root))
    assert broken.exit_code == 3 and "must start with YAML frontmatter" in broken.stderr


@pytest.fixture
def flawed(graph):
    graph.node("a.md", "a", body="See [[b]], [[c]] and [[nowhere]].\n")
    graph.file("b.md", "no frontmatter\n")
    graph.file("c.md", "---\nid: c\n---\nno type\n")
    graph.node("sub/a.md", "a")
    return graph.root


def test_check_lists_every_problem_at_once(flawed):
    result = run("check", str(flawed), "--json")
    assert result.exit_code == 4
    report = json.loads(result.stdout)
    assert [problem["path"] for problem in report["problems"]] == ["b.md", "c.md", "sub/a.md"]
    assert "duplicate node id a" in report["problems"][2]["message"]
    assert [link["target"] for link in report["unresolved_links"]] == ["b", "c", "nowhere"]
    as_text = run("check", str(flawed))
    assert "a: [[nowhere]] names no note" in as_text.stdout
    assert "1 notes, 3 problems, 3 unresolved links" in as_text.stdout


def test_check_as_a_vault_counts_only_unreadable_files(flawed):
    result = run("check", str(flawed), "--vault", "--json")
    report = json.loads(result.stdout)
    assert [problem["path"] for problem in report["problems"]] == ["sub/a.md"]
    assert [link["target"] for link in report["unresolved_links"]] == ["nowhere"]
    assert result.exit_code == 4


def test_check_passes_a_sound_root_with_dangling_links(graph):
    graph.node("a.md", "a", body="[[later]]\n")
    result = run("check", str(graph.root))
    assert result.exit_code == 0
    assert "1 notes, 0 problems, 1 unresolved links" in result.stdout


def test_check_reports_a_problem_inside_a_dot_folder(graph):
    graph.file(".drafts/x.md", "no frontmatter\n")
    result = run("check", str(graph.root), "--json")
    assert result.exit_code == 4
    assert ".drafts/x.md" in json.loads(result.stdout)["problems"][0]["message"]


def test_vault_option_opens_notes_without_frontmatter(graph):
    graph.file("Projects/Plan.md", "# Plan\nShip [[Home]].\n")
    graph.file("Home.md", "Start here.\n")
    listed = run("list", "--root", str(graph.root), "--vault", "--json")
    assert [note["id"] for note in json.loads(listed.stdout)] == ["Home", "Projects/Plan"]
    assert run("backlinks", "Home", "-r", str(graph.root), "--vault").stdout == "Projects/Plan\n"


def test_check_reports_interrupted_batches_it_rolled_back(graph):
    graph.node("a.md", "a")
    journal = graph.root / ".lorewood" / "transactions" / "0b7e4c1e-6c1a-4d1e-9a51-3f2d8e1c9b00"
    graph.file(
        str(journal.relative_to(graph.root) / "manifest.toml"), "version = 1\nsnapshots = []\n"
    )
    report = run("check", str(graph.root), "--json")
    assert report.exit_code == 0
    assert json.loads(report.stdout)["rolled_back_batches"] == 1
    assert not journal.exists()


def test_init_creates_the_root_and_is_safe_to_repeat(tmp_path):
    root = tmp_path / "notes" / "agent"
    first = run("init", str(root), "--json")
    assert json.loads(first.stdout) == {"root": str(root), "created": True, "nodes": 0}
    (root / "a.md").write_text("---\nid: a\ntype: note\n---\n")
    again = run("init", str(root))
    assert again.exit_code == 0 and "with 1 notes" in again.stdout
    (tmp_path / "file").write_text("")
    assert run("init", str(tmp_path / "file")).exit_code == 3


def test_config_option_opens_the_configured_root(root, tmp_path):
    config = tmp_path / "lorewood.toml"
    config.write_text(f'[storage]\nmode = "local"\nroot_path = "{root}"\n')
    result = run("list", "--config", str(config), "--json")
    assert [note["id"] for note in json.loads(result.stdout)] == ["deploy", "design", "welcome"]


def test_environment_names_the_root(root, monkeypatch):
    monkeypatch.setenv("LOREWOOD_ROOT", str(root))
    assert json.loads(run("backlinks", "welcome", "--json").stdout) == ["design"]


def lorewood_process(*args: str, hide: str | None = None) -> subprocess.CompletedProcess[str]:
    """Runs `python -m lorewood` with the module `hide` made unimportable."""
    hiding = f"sys.modules[{hide!r}] = None; " if hide else ""
    code = f"import runpy, sys; {hiding}sys.argv = ['lorewood', *sys.argv[1:]]; runpy.run_module('lorewood', run_name='__main__')"
    return subprocess.run(
        [sys.executable, "-c", code, *args], capture_output=True, text=True, timeout=60
    )


def test_console_script_and_module_run_the_same_command(root):
    script = Path(sys.executable).with_name("lorewood")
    from_script = subprocess.run(
        [str(script), "backlinks", "welcome", "-r", str(root)], capture_output=True, text=True
    )
    assert (from_script.returncode, from_script.stdout) == (0, "design\n")
    failed = lorewood_process("show", "missing", "-r", str(root))
    assert failed.returncode == 1
    assert failed.stderr == "lorewood: error: node missing not found\n"


@pytest.mark.parametrize(
    ("hidden", "args", "extra"),
    [("click", ["--help"], "lorewood[cli]"), ("rich", ["list"], "lorewood[cli]"), ("mcp", ["mcp", "."], "lorewood[mcp]")],
)  # fmt: skip
def test_missing_extra_names_what_to_install(hidden, args, extra):
    result = lorewood_process(*args, hide=hidden)
    assert result.returncode == 5
    assert f"pip install '{extra}'" in result.stderr
    assert f"missing: {hidden}" in result.stderr
    assert "Traceback" not in result.stderr


def test_mcp_listens_on_loopback_only():
    result = run("mcp", ".", "--http", "--host", "0.0.0.0")
    assert result.exit_code == 2
    assert "loopback addresses only" in result.stderr


def test_help_lists_the_exit_codes():
    result = run("--help")
    assert "Exit codes:" in result.stdout
    assert "  4  `check` found problems" in result.stdout
