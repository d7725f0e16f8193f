"""TOML texts that the TOML reader cannot take safely are refused before it
reads them, through the configuration loader and the batch journal alike."""

from __future__ import annotations

import uuid

import _lorewood
import pytest

CASES = [
    ("[#", "expected a key in the table header, saw '#' (line 1, column 2)"),
    ("\u02e7", "unexpected character '\u02e7' outside a string or comment (line 1, column 1)"),
    ("a = [1, }", "expected a value, saw '}' (line 1, column 9)"),
    ("a = 1\u00e9", "unexpected character '\u00e9' in a value (line 1, column 6)"),
]


@pytest.mark.parametrize(("text", "problem"), CASES, ids=[t for t, _ in CASES])
def test_unsafe_toml_is_refused_with_its_position(tmp_path, graph, text, problem):
    config = tmp_path / "lorewood.toml"
    config.write_text(text, encoding="utf-8")
    with pytest.raises(_lorewood.LorewoodError) as caught:
        _lorewood.load_config(str(config))
    assert caught.value.args == (f"failed to parse config at {config}: {problem}",)

    graph.node("a.md", "a", body="current\n")
    batch = graph.root / ".lorewood" / "transactions" / str(uuid.uuid4())
    (batch / "backups").mkdir(parents=True)
    (batch / "manifest.toml").write_text(text, encoding="utf-8")
    with pytest.raises(_lorewood.LorewoodError) as caught:
        graph.open()
    assert "failed to parse batch journal: " in str(caught.value)
    # Recovery errors name the batch directory they concern, after the problem.
    assert str(caught.value).endswith(f"{problem} (batch directory {batch})")
