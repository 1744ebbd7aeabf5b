"""Change notification: one callback per process, called on the library's worker thread."""
from __future__ import annotations

import atexit
import ctypes
import logging
import threading
from types import TracebackType
from typing import Callable, Optional, Type

from ._library import ChangeCallbackType, load_library
from .errors import Qor488ConfigError, check
from ._status_texts import ERROR_GENERAL

_log = logging.getLogger("qor488config")
_registration = threading.Lock()
_in_callback = threading.local()
# The library keeps only a C pointer to the callback: the ctypes function
# object must live as long as the registration, or the worker calls freed memory.
_registered: Optional[object] = None


def _thunk(callback: Callable[[], None]) -> object:
    def call(_context: Optional[int]) -> None:
        _in_callback.active = True
        try:
            callback()
        except BaseException:  # noqa: B036 - nothing may propagate into C
            _log.exception("the change callback %r raised", callback)
        finally:
            _in_callback.active = False

    return ChangeCallbackType(call)


def _register(function: Optional[object], operation: str) -> None:
    global _registered
    if getattr(_in_callback, "active", False):
        # The library refuses this too; refusing here also spares the
        # registering thread, which may be waiting for this very callback.
        raise Qor488ConfigError(ERROR_GENERAL, f"{operation} from inside the change callback")
    library = load_library()
    with _registration:
        status = ctypes.c_int32(0)
        null = ChangeCallbackType()  # a null function pointer switches notification off
        library.qor488config_RegisterForChangeNotification(function or null, None, ctypes.byref(status))
        # Once the call returns, the old worker has stopped and the library
        # holds the new function even when its watch failed to start.
        _registered = function
    check(status.value, operation)


def watch(callback: Callable[[], None]) -> None:
    """Calls ``callback()`` after the boards of ``gpib.ini`` changed on disk.

    It runs on the library's worker thread, about a second after a burst of
    changes has settled, with no lock of the library held; it may take the
    configuration lock but must not call :func:`watch` or :func:`unwatch`.
    An exception it raises is logged to the ``qor488config`` logger.
    Watching again replaces the callback.
    """
    if not callable(callback):
        raise TypeError(f"the change callback must be callable, not {type(callback).__name__}")
    _register(_thunk(callback), "watch")


def unwatch() -> None:
    """Stops change notification; returns after a running callback has ended."""
    _register(None, "unwatch")


class Watcher:
    """``with Watcher(callback):`` watches for the block and stops on leaving it."""

    def __init__(self, callback: Callable[[], None]) -> None:
        self._callback = callback

    def __enter__(self) -> "Watcher":
        watch(self._callback)
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        unwatch()


@atexit.register
def _stop_at_exit() -> None:
    # The worker must not call into an interpreter that is shutting down.
    if _registered is not None:
        try:
            unwatch()
        except Exception:
            _log.exception("stopping change notification at exit failed")
