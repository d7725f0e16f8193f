"""The MCP server as an agent runtime meets it: a real `lorewood mcp` process
driven by the SDK's own client session, over stdio and streamable HTTP."""

from __future__ import annotations

import json
import socket
import subprocess
import sys
import time
from contextlib import asynccontextmanager
from pathlib import Path

import anyio
import pytest
from mcp import ClientSession, StdioServerParameters, stdio_client
from mcp.client.streamable_http import streamable_http_client
from mcp.shared.exceptions import MCPError

TOOLS = {
    "recall",
    "search",
    "read_note",
    "recall_bundle",
    "traverse",
    "remember",
    "update_note",
    "supersede",
    "forget",
    "link_notes",
    "batch",
}


@pytest.fixture
def root(graph):
    graph.node("welcome.md", "welcome", body="# Welcome\nStart with [[design]].\n")
    graph.node("design.md", "design", "decision", body="Files are the source of truth.\n")
    return graph.root


def server_command(*args: str) -> list[str]:
    return [sys.executable, "-m", "lorewood", "mcp", *args]


@asynccontextmanager
async def stdio_session(root: Path, *options: str):
    command, *args = server_command(str(root), *options)
    params = StdioServerParameters(command=command, args=args)
    async with stdio_client(params) as (read, write), ClientSession(read, write) as session:
        await session.initialize()
        yield session


async def call(session: ClientSession, tool: str, **arguments):
    """The tool's structured result, or the error text when the tool failed."""
    result = await session.call_tool(tool, arguments)
    if result.is_error:
        return {"error": result.content[0].text}
    return result.structured_content


def test_agent_session_over_stdio(root, snapshot):
    async def session_steps():
        async with stdio_session(root) as session:
            listed = await session.list_tools()
            assert {tool.name for tool in listed.tools} == TOOLS
            schemas = {tool.name: tool.input_schema for tool in listed.tools}
            assert "preference" in json.dumps(schemas["remember"]["properties"]["kind"])

            created = await call(
                session, "remember", body="Prefers tabs over spaces.", kind="preference"
            )
            assert created["id"] == "preference-prefers-tabs-over-spaces"

            found = await call(session, "recall", query="tabs over spaces")
            assert [hit["id"] for hit in found["result"]] == [created["id"]]

            resource = await session.read_resource(f"lorewood://node/{created['id']}")
            text = resource.contents[0].text
            assert text.startswith("---\nid: preference-prefers-tabs-over-spaces\n")
            assert text.endswith("Prefers tabs over spaces.\n")

            before = snapshot(root)
            failing = [
                {"op": "create", "id": "t1", "kind": "task", "body": "Ship", "links": ["design"]},
                {"op": "update", "id": "welcome", "body": "changed"},
                {"op": "delete", "id": "welcome"},
                {"op": "merge", "target_id": "design", "source_id": "gone"},
            ]
            refused = await call(session, "batch", operations=failing)
            assert refused == {"error": "Error executing tool batch: node gone not found"}
            assert snapshot(root) == before
            note = await call(session, "read_note", id="welcome")
            assert note["markdown"].endswith("Start with [[design]].\n")

    anyio.run(session_steps)


def test_edits_through_tools_land_in_the_files(root):
    async def session_steps():
        async with stdio_session(root) as session:
            old = await call(
                session, "remember", body="Deploys on Fridays.", kind="decision", id="d1"
            )
            new = await call(session, "supersede", old_id=old["id"], body="Deploys on Mondays.")
            assert new == {**new, "type": "decision", "supersedes": "d1"}
            hits = await call(session, "recall", query="Deploys on")
            assert [hit["id"] for hit in hits["result"]] == [new["id"]]

            linked = await call(session, "link_notes", source_id="design", target_id="d1")
            assert linked["added"] is True
            assert (await call(session, "link_notes", source_id="design", target_id="d1"))[
                "added"
            ] is False
            assert (await call(session, "forget", id="welcome", reason="old"))["suppressed"]
            walked = await call(session, "traverse", start_id="design")
            assert [node["id"] for node in walked["nodes"]] == ["design", "d1"]

            applied = await call(
                session,
                "batch",
                operations=[
                    {"op": "unsuppress", "id": "welcome"},
                    {"op": "update", "id": "d1", "body": "x"},
                    {
                        "op": "create",
                        "id": "t1",
                        "kind": "task",
                        "links": ["d1"],
                        "confidence": 0.5,
                    },
                    {"op": "create", "id": "scratch", "type": "note"},
                    {"op": "delete", "id": "scratch"},
                ],
            )
            assert applied["applied"] == [
                "unsuppress:welcome",
                "update:d1",
                "create:t1",
                "create:scratch",
                "delete:scratch",
            ]

    anyio.run(session_steps)
    assert (root / "design.md").read_text().endswith("Files are the source of truth.\n\n[[d1]]\n")
    assert "supersedes: d1" in (root / "decision-deploys-on-mondays.md").read_text()
    assert "suppressed" not in (root / "welcome.md").read_text()
    assert "links:\n- d1\n" in (root / "t1.md").read_text()
    assert not (root / "scratch.md").exists()


def test_refusals_reach_the_agent_as_errors(root):
    async def session_steps():
        async with stdio_session(root) as session:
            missing = await call(session, "read_note", id="nope")
            assert missing == {"error": "Error executing tool read_note: node nope not found"}
            bad_kind = await call(session, "remember", body="x", kind="opinion")
            assert "Input should be 'preference'" in bad_kind["error"]
            bad_record = await call(session, "batch", operations=[{"op": "rename", "id": "a"}])
            assert "does not match any of the expected tags" in bad_record["error"]
            bad_link = await call(session, "link_notes", source_id="design", target_id="a|b")
            assert "cannot link to 'a|b'" in bad_link["error"]
            with pytest.raises(MCPError, match="node nope not found"):
                await session.read_resource("lorewood://node/nope")

    anyio.run(session_steps)


def test_read_only_server_offers_no_writing_tool(root):
    async def listed_tools():
        async with stdio_session(root, "--read-only") as session:
            return {tool.name for tool in (await session.list_tools()).tools}

    assert anyio.run(listed_tools) == {"recall", "search", "read_note", "recall_bundle", "traverse"}


def test_concurrent_requests_do_not_interleave(root):
    """Agents remember the same text at once: every memory gets its own id."""

    async def session_steps():
        async with stdio_session(root) as session:
            ids = []

            async def remember_one():
                created = await call(session, "remember", body="Same words.", kind="task")
                ids.append(created.get("id", created))

            async with anyio.create_task_group() as group:
                for _ in range(24):
                    group.start_soon(remember_one)
            return ids

    ids = anyio.run(session_steps)
    assert len(set(ids)) == 24, ids
    assert all((root / f"{node_id}.md").is_file() for node_id in ids)


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(server: subprocess.Popen, port: int) -> None:
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            assert server.poll() is None, server.stderr.read().decode()
            time.sleep(0.1)
    pytest.fail(f"the server did not listen on port {port}")


def test_streamable_http_on_loopback(root):
    port = free_port()
    command = server_command(str(root), "--http", "--port", str(port))
    with subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as server:
        try:
            wait_for_port(server, port)

            async def session_steps():
                url = f"http://127.0.0.1:{port}/mcp"
                async with (
                    streamable_http_client(url) as streams,
                    ClientSession(*streams) as session,
                ):
                    await session.initialize()
                    return await call(session, "search", query="truth")

            hits = anyio.run(session_steps)
            assert [hit["id"] for hit in hits["result"]] == ["design"]
        finally:
            server.terminate()
