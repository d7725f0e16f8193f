"""Optional dependencies: which extra brings a module, and a clear message when
it is missing.

    require_extra("cli")   # raises MissingExtra naming lorewood[cli] when click is absent
"""

from __future__ import annotations

import importlib

# What each extra of the package installs (kept in step with pyproject.toml).
EXTRAS: dict[str, tuple[str, ...]] = {
    "cli": ("click", "rich"),
    "mcp": ("click", "rich", "mcp"),
    "watch": ("watchfiles",),
}


class MissingExtra(ImportError):
    """An optional dependency is not installed; the message says what to install."""

    def __init__(self, extra: str, missing: list[str]) -> None:
        self.extra = extra
        self.missing = missing
        super().__init__(
            f"this needs the optional dependencies of lorewood[{extra}] "
            f"(missing: {', '.join(missing)}); install them with: "
            f"pip install 'lorewood[{extra}]'"
        )


def _importable(module: str) -> bool:
    try:
        importlib.import_module(module)
    except ImportError:
        return False
    return True


def require_extra(extra: str) -> None:
    """Raises MissingExtra unless every module of `extra` imports."""
    missing = [module for module in EXTRAS[extra] if not _importable(module)]
    if missing:
        raise MissingExtra(extra, missing)
