"""Awaitables release the index before they call into Python, so a mutation
from another thread waits for the interpreter lock instead of finding the
index borrowed."""

from __future__ import annotations

import asyncio
import sys
import threading

import _lorewood
import pytest

CALLS = 3000


@pytest.fixture
def fast_switching():
    # Hand the interpreter lock over as often as possible, so that the other
    # thread runs while an awaitable is being created.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


@pytest.mark.usefixtures("fast_switching")
def test_mutations_from_another_thread_never_meet_a_borrowed_index(tmp_path, graph):
    for k in range(20):
        graph.node(f"n{k}.md", f"n{k}", body=f"[[n{(k + 1) % 20}]]")
    index = graph.open()
    config = tmp_path / "lorewood.toml"
    config.write_text('[storage]\nmode = "local"\nroot_path = "graph"\n')
    reader = _lorewood.load_config(str(config)).open_lakehouse_reader()
    stop = threading.Event()
    errors = []

    def mutate():
        k = 0
        while not stop.is_set():
            try:
                index.update_node(f"n{k % 20}", body=f"[[n{(k + 3) % 20}]] {k}")
            except RuntimeError as error:
                errors.append(str(error))
            k += 1

    async def main():
        pending = []
        for k in range(CALLS):
            node_id = f"n{k % 20}"
            if k % 3 == 0:
                pending.append(index.traverse_async(node_id, 2))
            elif k % 3 == 1:
                pending.append(index.read_node_async(node_id))
            else:
                pending.append(reader.read_node_async(index, node_id))
            if k % 100 == 0:
                await asyncio.gather(*pending)
                pending.clear()
        await asyncio.gather(*pending)

    mutator = threading.Thread(target=mutate)
    mutator.start()
    try:
        asyncio.run(main())
    finally:
        stop.set()
        mutator.join()
    assert errors == []
