"""Exceptions and the check that turns a library status into one."""
from __future__ import annotations

import warnings

from ._status_texts import STATUS_TEXTS


def status_text(status: int) -> str:
    """The library's text for a status code (``unknown status N`` otherwise)."""
    return STATUS_TEXTS.get(status, f"unknown status {status}")


class Qor488ConfigError(Exception):
    """A call of the library failed; ``status`` holds its negative status code."""

    def __init__(self, status: int, operation: str = "") -> None:
        self.status = status
        self.text = status_text(status)
        self.operation = operation
        prefix = f"{operation}: " if operation else ""
        super().__init__(f"{prefix}{self.text} (status {status})")


class Qor488ConfigWarning(UserWarning):
    """A call succeeded with a warning (a positive status) of the platform."""


class LibraryNotFoundError(OSError):
    """The shared library could be found nowhere it was looked for."""


def check(status: int, operation: str) -> None:
    """Raises for a negative status and warns for a positive one."""
    if status < 0:
        raise Qor488ConfigError(status, operation)
    if status > 0:
        warnings.warn(Qor488ConfigWarning(f"{operation}: {status_text(status)} (status {status})"), stacklevel=3)
