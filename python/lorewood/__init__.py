"""Lorewood: a knowledge-graph engine for agent memory.

The graph is a directory of Markdown notes with YAML frontmatter; this package
re-exports the extension module ``_lorewood`` and adds ``open_vault``.

    import lorewood
    index = lorewood.open_index("notes")
    for node_id in index.list_nodes():
        print(index.read_node(node_id).to_dict())

    vault = lorewood.open_vault("my-notes")  # notes as people keep them
    print(vault.problems, vault.links("Projects/Plan"))

    vault.refresh()                     # take in what changed on disk
    async for report in lorewood.watch(vault): ...   # or keep it current
"""

from collections.abc import Sequence

import _lorewood
from _lorewood import *  # noqa: F401,F403

from lorewood.types import IdSource, InvalidFiles, LinkStyle
from lorewood.watcher import IndexWatcher, watch  # noqa: F401  (kept out of __all__)

__all__ = [*_lorewood.__all__, "open_vault"]


def open_vault(
    root: str,
    ids: IdSource = "auto",
    default_type: str | None = "note",
    on_invalid: InvalidFiles = "skip",
    links: LinkStyle = "obsidian",
    exclude: Sequence[str] | None = None,
    language: str = "english",
    snapshot: bool = False,
) -> _lorewood.GraphIndex:
    """Open a folder of Markdown notes as people keep them.

    - ``ids="auto"``: a note's id is its frontmatter ``id`` when that is a
      non-empty string, else its path relative to ``root`` without ``.md``
      (``"Projects/Plan"``); ``"frontmatter"`` requires ``id``.
    - ``default_type``: the type of a note whose frontmatter gives none (or
      that has no frontmatter); ``None`` requires ``type``.
    - ``on_invalid="skip"``: files that cannot be read or parsed, or whose id
      another file holds, are left out and listed in ``index.problems``;
      ``"fail"`` makes the first one fail the open.
    - ``links="obsidian"``: links resolve as note apps resolve them (letter
      case ignored, by file name or path, ``.md`` optional, Markdown links,
      embeds, attachments); ``"strict"`` keeps exact ids and file stems.
    - Files and folders whose name starts with a dot are left out; ``exclude``
      adds glob patterns (``"templates"``, ``"*.excalidraw.md"``,
      ``"archive/**/old"``).
    - ``language``: how ``recall`` reads words: a Snowball stemmer name
      (``"english"``, ``"french"``, ``"german"``, ... or the ISO 639 code) or
      ``"none"`` for no stemming. Only English has stop words.
    - ``snapshot=True``: keep a snapshot of the index in
      ``.lorewood/snapshot/index.bin`` under ``root``. The open reads it, checks
      every file against it as ``refresh`` does and reads only the files that
      changed; it scans instead when the snapshot is missing or cannot be
      trusted, and writes the snapshot after a scan or when files changed (a
      read-only root still opens). ``index.save_snapshot()`` writes it on demand.

    Invalid option values raise ``ValueError``.
    """
    return _lorewood.GraphIndex.open_vault(
        root,
        ids=ids,
        default_type=default_type,
        on_invalid=on_invalid,
        links=links,
        exclude=exclude,
        language=language,
        snapshot=snapshot,
    )
