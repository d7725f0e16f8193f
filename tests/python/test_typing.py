"""mypy, reading the installed stub, accepts valid memory calls and rejects
the mistakes an agent author makes: a misspelt kind, an unknown batch op, a
record missing a key, a result key that does not exist."""

from __future__ import annotations

import subprocess
import sys

SNIPPET = """\
import lorewood
from lorewood.types import BatchRecord

index = lorewood.open_index("notes")
index.create_memory_node("a", "preference")
index.create_memory_node("a", "Preference")  # error
index.traverse("a", order="dfs")
index.traverse("a", order="depth")  # error
index.apply_memory_batch([{"op": "update", "id": "a", "body": "b"}])
index.apply_memory_batch([{"op": "rename", "id": "a"}])  # error
index.apply_memory_batch([{"op": "merge", "target_id": "a"}])  # error
batch: list[BatchRecord] = [{"op": "suppress", "id": "a"}, {"op": "delete", "id": "b"}]
applied: list[str] = index.apply_memory_batch(batch)["applied"]
count: int = index.apply_memory_batch(batch, preview=True)["operations"]
score: int = index.search("x")[0]["score"]
index.search("x")[0]["scor"]  # error
signal: float = index.hybrid_search("x")[0]["signals"]["graph"]
markdown: str = index.recall_bundle("a")["markdown"]
"""


def test_mypy_flags_exactly_the_invalid_calls(tmp_path):
    path = tmp_path / "calls.py"
    path.write_text(SNIPPET)
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-incremental", "--hide-error-context", str(path)],
        capture_output=True,
        text=True,
        cwd=tmp_path,
    )
    flagged = {int(line.split(":")[1]) for line in result.stdout.splitlines() if ": error:" in line}
    expected = {number for number, line in enumerate(SNIPPET.splitlines(), 1) if "# error" in line}
    assert flagged == expected, result.stdout
