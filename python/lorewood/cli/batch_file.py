"""Reading a file of memory batch operations: a JSON list of records, a JSON
object with an "operations" list, or JSON Lines (one record per line).

    read_batch('[{"op": "update", "id": "a", "body": "new"}]')
    -> [{"op": "update", "id": "a", "body": "new"}]

Record values must be text, as ``apply_memory_batch`` takes them; numbers are
accepted and written as their JSON text (a ``confidence`` of 0.9), a list of
texts as its JSON text (``links``). Anything else is refused with the place of
the record.
"""

from __future__ import annotations

import json
from typing import Any


class BatchFileError(ValueError):
    """The file is not a batch; the message says where and why."""


def read_batch(text: str) -> list[dict[str, str]]:
    try:
        document = json.loads(text)
    except json.JSONDecodeError as whole_error:
        records = read_json_lines(text, whole_error)
    else:
        records = records_of(document)
    return [record_of(item, position) for position, item in enumerate(records)]


def read_json_lines(text: str, whole_error: json.JSONDecodeError) -> list[Any]:
    lines = [(number, line) for number, line in enumerate(text.splitlines(), 1) if line.strip()]
    if len(lines) <= 1:
        raise BatchFileError(f"not JSON: {whole_error}") from None
    records = []
    for number, line in lines:
        try:
            records.append(json.loads(line))
        except json.JSONDecodeError as error:
            raise BatchFileError(f"line {number} is not JSON: {error}") from None
    return records


def records_of(document: Any) -> list[Any]:
    if isinstance(document, list):
        return document
    if isinstance(document, dict) and isinstance(document.get("operations"), list):
        return document["operations"]
    if isinstance(document, dict):
        return [document]
    raise BatchFileError("expected a list of records, an object with 'operations', or JSON Lines")


def record_of(item: Any, position: int) -> dict[str, str]:
    if not isinstance(item, dict):
        raise BatchFileError(f"record {position} is {type(item).__name__}, expected an object")
    return {key: text_value(value, position, key) for key, value in item.items()}


def text_value(value: Any, position: int, key: str) -> str:
    if isinstance(value, str):
        return value
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return json.dumps(value)
    if isinstance(value, list) and all(isinstance(item, str) for item in value):
        return json.dumps(value, ensure_ascii=False)
    kind = "null" if value is None else type(value).__name__
    raise BatchFileError(f"record {position}: {key!r} is {kind}, expected text")
