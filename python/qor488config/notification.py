"""Change notification: any number of callbacks per process over the library's
one registration, called on its worker thread."""
from __future__ import annotations

import atexit
import ctypes
import threading
from types import TracebackType
from typing import Callable, List, Optional, Type

from ._library import ChangeCallbackType, load_library
from ._status_texts import ERROR_GENERAL
from .errors import Qor488ConfigError, package_logger
from .session import check_status

_in_callback = threading.local()


class Registration:
    """One registered callback; :meth:`remove` takes it, and only it, away."""

    def __init__(self, callback: Callable[[], None]) -> None:
        self.callback = callback

    def remove(self) -> None:
        """Stops calling this callback; returns after a running call has ended
        when it was the last one."""
        _remove(self)


_registrations: List[Registration] = []
_changing = threading.Lock()  # held while the library's registration changes
_registered = False           # whether the library holds _dispatch


def _call_each() -> None:
    for registration in list(_registrations):
        try:
            registration.callback()
        except BaseException:  # noqa: B036 - one callback's fault must not stop the others
            package_logger().exception("the change callback %r raised", registration.callback)


def _on_change(_context: Optional[int]) -> None:
    _in_callback.active = True
    try:
        _call_each()
    finally:
        _in_callback.active = False


# One function for the life of the process: the library keeps only its
# C pointer, so it must never be freed while registered.
_dispatch = ChangeCallbackType(_on_change)


def _refuse_inside_callback(operation: str) -> None:
    if getattr(_in_callback, "active", False):
        # The library refuses this too; refusing here also spares the
        # registering thread, which may be waiting for this very callback.
        raise Qor488ConfigError(ERROR_GENERAL, operation, message="called from inside a change callback")


def _register_with_library(on: bool, operation: str) -> None:
    global _registered
    library = load_library()
    status = ctypes.c_int32(0)
    null = ChangeCallbackType(0)  # a null function pointer switches notification off
    library.qor488config_RegisterForChangeNotification(_dispatch if on else null, None, ctypes.byref(status))
    # Once the call returns, the old worker has stopped and the library
    # holds the new function even when its watch failed to start.
    _registered = on
    check_status(library, status.value, operation)


def watch(callback: Callable[[], None]) -> Registration:
    """Calls ``callback()`` after the boards of ``gpib.ini`` changed on disk,
    until the returned registration is removed (or :func:`unwatch`).

    It runs on the library's worker thread, about a second after a burst of
    changes has settled, with no lock of the library held; it may take the
    configuration lock but must not call :func:`watch` or :func:`unwatch`.
    Every registered callback is called, in the order registered; an
    exception one raises is logged to the ``qor488config`` logger.
    """
    if not callable(callback):
        raise TypeError(f"the change callback must be callable, not {type(callback).__name__}")
    _refuse_inside_callback("watch")
    registration = Registration(callback)
    with _changing:
        if not _registered:
            _register_with_library(True, "watch")
        _registrations.append(registration)
    return registration


def _take_away(choose: Callable[[List[Registration]], List[Registration]]) -> None:
    """Removes the registrations ``choose`` picks; the library's goes with the last."""
    _refuse_inside_callback("unwatch")
    with _changing:
        for registration in choose(_registrations):
            _registrations.remove(registration)
        if not _registrations and _registered:
            _register_with_library(False, "unwatch")


def _remove(registration: Registration) -> None:
    _take_away(lambda current: [registration] if registration in current else [])


def unwatch(callback: Optional[Callable[[], None]] = None) -> None:
    """Removes the latest registration of ``callback``, or every one when it is
    None; returns after a running callback has ended when none is left."""
    def choose(current: List[Registration]) -> List[Registration]:
        if callback is None:
            return list(current)
        return [next(r for r in reversed(current) if r.callback == callback)] if any(
            r.callback == callback for r in current) else []

    _take_away(choose)


class Watcher:
    """``with Watcher(callback):`` watches for the block and removes this one
    callback on leaving it; any number may be active, in any nesting."""

    def __init__(self, callback: Callable[[], None]) -> None:
        self._callback = callback
        self._registration: Optional[Registration] = None

    def __enter__(self) -> "Watcher":
        self._registration = watch(self._callback)
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        if self._registration is not None:
            registration, self._registration = self._registration, None
            registration.remove()


@atexit.register
def _stop_at_exit() -> None:
    # The worker must not call into an interpreter that is shutting down.
    if _registered:
        try:
            unwatch()
        except Exception:
            package_logger().exception("stopping change notification at exit failed")
