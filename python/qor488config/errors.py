"""Exceptions, and the check that turns a library status into one.

Every failure is a :class:`Qor488ConfigError` with ``.status``, ``.text``,
``.field`` (when one field is at fault) and ``.detail`` (the library's own
account of the cause, when it gives one); the subclasses are what scripts
handle differently.
"""
from __future__ import annotations

import warnings
from typing import Optional, Type

from ._status_texts import (ERROR_NOT_LOCKED, ERROR_WRITE, PLATFORM_ERROR_TIMEOUT, STATUS_TEXTS)


def status_text(status: int) -> str:
    """The library's text for a status code (``unknown status N`` otherwise)."""
    return STATUS_TEXTS.get(status, f"unknown status {status}")


class Qor488ConfigError(Exception):
    """A call of the library failed; ``status`` holds its negative status code.

    ``message`` says what went wrong in the caller's terms when the package
    knows more than the status does; ``detail`` is the library's failure text.
    """

    def __init__(self, status: int, operation: str = "", *, field: Optional[str] = None,
                 message: Optional[str] = None, detail: Optional[str] = None) -> None:
        self.status = status
        self.text = status_text(status)
        self.operation = operation
        self.field = field
        self.detail = detail or None
        prefix = f"{operation}: " if operation else ""
        said = message or self.text
        suffix = f": {self.detail}" if self.detail and self.detail not in said else ""
        super().__init__(f"{prefix}{said} (status {status}){suffix}")


class LockTimeout(Qor488ConfigError):
    """Another process held the configuration lock for the whole time-out (-50560)."""


class LockNotHeld(Qor488ConfigError):
    """A call that needs the configuration lock was made without it (-50102)."""


class NotFound(Qor488ConfigError, LookupError):
    """The section, device template or board asked for is absent."""


class ValueRefused(Qor488ConfigError, ValueError):
    """A value that would not be stored, or not read back, as given; ``field`` names it."""

    def __init__(self, field: str, message: str, *, status: int = ERROR_WRITE, operation: str = "") -> None:
        super().__init__(status, operation, field=field, message=f"{field}: {message}")


class LibraryNotStarted(Qor488ConfigError):
    """The library could not start or load gpib.ini; ``cause`` says why in words
    (the folder missing, gpib.ini unreadable or not a regular file)."""

    def __init__(self, status: int, operation: str, cause: str, detail: Optional[str] = None) -> None:
        self.cause = cause
        super().__init__(status, operation, message=cause, detail=detail)


class Qor488ConfigWarning(UserWarning):
    """A call succeeded with a warning (a positive status) of the platform."""


class LibraryNotFoundError(OSError):
    """The shared library could be found nowhere it was looked for."""


_BY_STATUS = {PLATFORM_ERROR_TIMEOUT: LockTimeout, ERROR_NOT_LOCKED: LockNotHeld}


def error_for(status: int, operation: str, detail: Optional[str] = None) -> Qor488ConfigError:
    """The exception of a failed status, of the subclass the status says."""
    kind: Type[Qor488ConfigError] = _BY_STATUS.get(status, Qor488ConfigError)
    return kind(status, operation, detail=detail)


def warn_for(status: int, operation: str) -> None:
    """Warns of a positive status."""
    if status > 0:
        warnings.warn(Qor488ConfigWarning(f"{operation}: {status_text(status)} (status {status})"), stacklevel=4)
