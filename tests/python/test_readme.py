"""The README's memory example runs and prints what its comments say."""

from __future__ import annotations

import contextlib
import io
import re
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"


def python_block(section: str) -> str:
    text = README.read_text(encoding="utf-8")
    body = text.split(f"## {section}\n", 1)[1].split("\n## ", 1)[0]
    return re.search(r"```python\n(.*?)```", body, re.DOTALL).group(1)


def test_memory_example_prints_what_it_promises(tmp_path, monkeypatch):
    code = python_block("Memory for agents")
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(code, "README.md", "exec"), {"__name__": "readme"})
    output = printed.getvalue().splitlines()
    promised = [
        line.split("  # ", 1)[1]
        for line in code.splitlines()
        if "print(" in line and "  # " in line
    ]
    assert promised, "the example states no expected output"
    for expected in promised:
        assert expected in output, f"{expected!r} not printed; got {output}"
    assert (tmp_path / "agent-notes" / "pref-editor.md").is_file()
