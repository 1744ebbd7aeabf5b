"""Exceptions, and the check that turns a library status into one.

Every failure is a :class:`Qor488ConfigError` with ``.status``, ``.text``,
``.field`` (when one field is at fault) and ``.detail`` (the library's own
account of the cause, when it gives one); the subclasses are what scripts
handle differently.
"""
from __future__ import annotations

import warnings
from typing import TYPE_CHECKING, Optional, Sequence, Type

from ._status_texts import (ERROR_GENERAL, ERROR_NOT_LOCKED, ERROR_WRITE, PLATFORM_ERROR_NOT_FOUND,
                            PLATFORM_ERROR_TIMEOUT, STATUS_TEXTS)

if TYPE_CHECKING:
    import logging

_logger: Optional["logging.Logger"] = None


def package_logger() -> "logging.Logger":
    """The ``qor488config`` logger; logging is imported when first needed."""
    global _logger
    if _logger is None:
        import logging
        logger = logging.getLogger("qor488config")
        # A library leaves output to the application: without a handler of
        # its own, logging's last resort would print every line on stderr.
        logger.addHandler(logging.NullHandler())
        _logger = logger
    return _logger


def status_text(status: int) -> str:
    """The library's text for a status code (``unknown status N`` otherwise)."""
    return STATUS_TEXTS.get(status, f"unknown status {status}")


def _adds(detail: str, said: str) -> bool:
    """Whether the library's detail says more than the message already does
    (it often is only "<export> failed with status N: <the status text>")."""
    _, marker, rest = detail.partition(" failed with status ")
    if marker:
        detail = rest.partition(": ")[2] or detail
    return detail not in said


class Qor488ConfigError(Exception):
    """A call of the library failed; ``status`` holds its negative status code.

    ``message`` says what went wrong in the caller's terms when the package
    knows more than the status does; ``detail`` is the library's failure text.
    The status is part of the message only where the class does not already
    say what it means.
    """

    _status_in_message = True

    def __init__(self, status: int, operation: str = "", *, field: Optional[str] = None,
                 message: Optional[str] = None, detail: Optional[str] = None) -> None:
        self.status = status
        self.text = status_text(status)
        self.operation = operation
        self.field = field
        self.detail = detail or None
        prefix = f"{operation}: " if operation else ""
        said = message or self.text
        suffix = f": {self.detail}" if self.detail and _adds(self.detail, said) else ""
        shown = f" (status {status})" if self._status_in_message else ""
        super().__init__(f"{prefix}{said}{shown}{suffix}")


class LockTimeout(Qor488ConfigError):
    """The configuration lock stayed taken for the whole time-out (-50560):
    by another process, or by another thread of this one."""

    _status_in_message = False

    def __init__(self, status: int = PLATFORM_ERROR_TIMEOUT, operation: str = "", *, timeout_ms: Optional[int] = None,
                 holder: str = "another process", detail: Optional[str] = None) -> None:
        waited = f"for {timeout_ms} ms" if timeout_ms is not None else "for the whole time-out"
        # The library's detail says the same in other words; it stays in .detail.
        super().__init__(status, operation, message=f"{holder} held the configuration lock {waited}")
        self.detail = detail or None


class LockNotHeld(Qor488ConfigError):
    """A call that needs the configuration lock was made without it (-50102),
    or from a thread other than the one holding it."""

    _status_in_message = False


class NotFound(Qor488ConfigError, LookupError):
    """The section, device template or board asked for is absent."""

    _status_in_message = False


class ValueRefused(Qor488ConfigError, ValueError):
    """A value that would not be stored, or not read back, as given; ``field`` names it."""

    _status_in_message = False

    def __init__(self, field: str, message: str, *, status: int = ERROR_WRITE, operation: str = "") -> None:
        super().__init__(status, operation, field=field, message=f"{field}: {message}")


class TransactionAborted(Qor488ConfigError):
    """The outermost transaction gave its changes up because a transaction
    nested in it failed; nothing of the whole transaction was committed."""

    _status_in_message = False

    def __init__(self, operation: str, message: str) -> None:
        super().__init__(ERROR_GENERAL, operation, message=message)


class LibraryNotStarted(Qor488ConfigError):
    """The library could not start or load gpib.ini; ``cause`` says why in words
    (the folder missing, gpib.ini unreadable or not a regular file)."""

    _status_in_message = False

    def __init__(self, status: int, operation: str, cause: str, detail: Optional[str] = None) -> None:
        self.cause = cause
        super().__init__(status, operation, message=cause, detail=detail)


class Qor488ConfigWarning(UserWarning):
    """A call succeeded with a warning (a positive status) of the platform."""


class ForgottenWorkWarning(Qor488ConfigWarning):
    """Work was given up without being asked to: saved changes left
    uncommitted, or a held lock dropped without being given back. Shown by
    default, and logged to the ``qor488config`` logger."""


def warn_forgotten(message: str, stacklevel: int) -> None:
    """Warns and logs that work was given up silently."""
    package_logger().warning("%s", message)
    warnings.warn(ForgottenWorkWarning(message), stacklevel=stacklevel + 1)


class LibraryNotFoundError(Qor488ConfigError, OSError):
    """The shared library could be found nowhere it was looked for, or the
    file named by ``QOR488CONFIG_LIBRARY`` is not a library; ``looked_at``
    lists every candidate with why it did not load."""

    _status_in_message = False

    def __init__(self, message: str, looked_at: Sequence[str] = ()) -> None:
        self.looked_at = list(looked_at)
        super().__init__(PLATFORM_ERROR_NOT_FOUND, "load_library", message=message)


_BY_STATUS = {PLATFORM_ERROR_TIMEOUT: LockTimeout, ERROR_NOT_LOCKED: LockNotHeld}


def error_for(status: int, operation: str, detail: Optional[str] = None) -> Qor488ConfigError:
    """The exception of a failed status, of the subclass the status says."""
    kind: Type[Qor488ConfigError] = _BY_STATUS.get(status, Qor488ConfigError)
    return kind(status, operation, detail=detail)


def warn_for(status: int, operation: str) -> None:
    """Warns of a positive status."""
    if status > 0:
        warnings.warn(Qor488ConfigWarning(f"{operation}: {status_text(status)} (status {status})"), stacklevel=4)
