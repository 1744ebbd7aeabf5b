"""The configuration lock and what may be done while holding it."""
from __future__ import annotations

import ctypes
import threading
from types import TracebackType
from typing import Any, Callable, List, Optional, Type, TypeVar

from ._library import Library, load_library
from ._fields import encode_text
from ._status_texts import ERROR_GENERAL, ERROR_NOT_LOCKED, ERROR_WRITE, PLATFORM_ERROR_TIMEOUT
from .errors import (LibraryNotStarted, LockNotHeld, LockTimeout, NotFound, Qor488ConfigError, TransactionAborted,
                     error_for, warn_for, warn_forgotten)
from .records import BOARD_COUNT, LAST_DEVICE_TEMPLATE, BoardConfig, DeviceConfig, check_record

WAIT_WITHOUT_LIMIT = 0xFFFFFFFF
_WORKING, _BACKUP, _BOTH = 0, 1, 2


def call(library: Library, function: Callable[..., Any], *arguments: Any,
         refine: Optional[Callable[[int, Optional[str]], Optional[Qor488ConfigError]]] = None,
         operation: Optional[str] = None) -> None:
    """Calls an export with a status and raises for a failure, with the
    library's failure detail; ``refine`` may give a more telling exception.
    ``operation`` names the call in the caller's terms (the export's name otherwise)."""
    status = ctypes.c_int32(0)
    function(*arguments, ctypes.byref(status))
    check_status(library, status.value, operation or function.__name__, refine)


def check_status(library: Library, status: int, operation: str,
                 refine: Optional[Callable[[int, Optional[str]], Optional[Qor488ConfigError]]] = None) -> None:
    """Raises for a negative status, with the library's failure detail, and warns for a positive one."""
    if status < 0:
        detail = library.last_failure_text()
        error = refine(status, detail) if refine else None
        raise error or error_for(status, operation, detail)
    warn_for(status, operation)


_R = TypeVar("_R", BoardConfig, DeviceConfig)


def record_argument(expected: Type[_R], record: object, operation: str) -> _R:
    """A copy of ``record`` once it is of the right type and reads back as it is."""
    if not isinstance(record, expected):
        raise TypeError(f"expected a {expected.__name__}, not {type(record).__name__}")
    check_record(record, operation)
    return record.copy()


def text_argument(what: str, value: str) -> bytes:
    """A text for the library, which would stop at a NUL."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    return encode_text(what, value)


def _number(what: str, value: int) -> int:
    # The library takes 8-bit numbers; ctypes would silently cut larger ones.
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= 255:
        raise ValueError(f"{what} must be 0..255, not {value!r}")
    return value


class _Held:
    """This process's locks taken through the package: how deep, by which
    thread, whether changes were saved since the last commit, how many
    transactions are open and why the open one can no longer commit."""

    def __init__(self) -> None:
        self.depth = 0
        self.owner: Optional[int] = None
        self.unsaved = False
        self.transactions = 0
        self.failed: Optional[str] = None


_held = _Held()
_held_lock = threading.Lock()


def _holder_now() -> Optional[int]:
    with _held_lock:
        return _held.owner if _held.depth else None


class Configuration:
    """The store of ``gpib.ini`` while this process holds the configuration lock.

    Board numbers are 0..255: the functions that walk all boards see 0..99,
    higher numbers name sections ``[GPIB100]`` and above that only
    :meth:`load_board`, :meth:`save_board` and :meth:`remove_board` reach.
    Changes stay in memory until :meth:`commit`; giving the lock back without
    committing drops them at the next outermost lock. Only the thread that
    took the lock may use it: any other raises :class:`LockNotHeld`.
    """

    def __init__(self, library: Library, lock: Optional["ConfigurationLock"] = None) -> None:
        self._library = library
        self._thread = threading.get_ident()
        # Keeps the lock object alive while its store is in use.
        self._lock = lock

    def _check_thread(self, operation: str) -> None:
        # The library's store is one per process: a second thread would read
        # and change it in the middle of the holder's work.
        me = threading.get_ident()
        holder = _holder_now()
        if holder is not None and holder != me:
            raise LockNotHeld(ERROR_NOT_LOCKED, operation,
                              message="the configuration lock is held by another thread of this process; "
                                      "take it in this thread")
        if me != self._thread:
            raise LockNotHeld(ERROR_NOT_LOCKED, operation,
                              message="this Configuration belongs to the thread that took the lock; "
                                      "take the lock in this thread and use the store it gives")

    def _call(self, operation: str, function: Callable[..., Any], *arguments: Any,
              refine: Optional[Callable[[int, Optional[str]], Optional[Qor488ConfigError]]] = None) -> None:
        self._check_thread(operation)
        call(self._library, function, *arguments, refine=refine, operation=operation)

    def _changed(self) -> None:
        with _held_lock:
            _held.unsaved = True

    def load_board(self, board: int, backup: bool = False) -> BoardConfig:
        """``[GPIBn]`` (or ``[BACKUPGPIBn]``) as a record; :class:`NotFound` when it
        is absent or lacks a key."""
        record = BoardConfig()
        section = f"[{'BACKUP' if backup else ''}GPIB{board}]"

        def refine(status: int, detail: Optional[str]) -> Optional[Qor488ConfigError]:
            if status != ERROR_GENERAL:
                return None
            return NotFound(status, "load_board", message=f"no board {section}, or it lacks a key", detail=detail)

        self._call("load_board", self._library.qor488config_LoadBoard, _number("board", board),
                   _BACKUP if backup else _WORKING, ctypes.byref(record._raw), refine=refine)
        return record

    def save_board(self, board: int, record: BoardConfig, both: bool = True) -> None:
        """Stores ``record`` as board ``board`` (also as its backup when ``both``).

        The record is checked first: a field that would not be stored, or not
        read back, as it is raises :class:`ValueRefused` naming it, and
        nothing is written.
        """
        stored = record_argument(BoardConfig, record, "save_board")
        stored.boardIndex = _number("board", board)
        self._call("save_board", self._library.qor488config_SaveBoard, ctypes.byref(stored._raw),
                   _BOTH if both else _WORKING)
        self._changed()

    def remove_board(self, board: int, both: bool = True) -> None:
        """Resets the board's sections to the defaults of a slot without a board."""
        self._call("remove_board", self._library.qor488config_RemoveBoard, _number("board", board),
                   _BOTH if both else _WORKING)
        self._changed()

    def boards(self, backup: bool = False) -> List[BoardConfig]:
        """The configured boards among 0..99 (``boardType`` other than 0xFF), in board order."""
        records = (BoardConfig._layout * BOARD_COUNT)()
        count = ctypes.c_uint8(BOARD_COUNT)
        self._call("boards", self._library.qor488config_LoadAllBoards, records, _BACKUP if backup else _WORKING,
                   ctypes.byref(count))
        if count.value == 0:
            # The list loader reports a missing lock as no boards; ask a call that says so.
            self.configured()
        return [BoardConfig.from_bytes(bytes(records[i])) for i in range(count.value)]

    def configured(self) -> List[int]:
        """Numbers 0..99 whose ``[GPIBn]`` holds a BoardType other than the text "0xFF"."""
        flags = (ctypes.c_uint32 * BOARD_COUNT)()
        self._call("configured", self._library.qor488config_GetConfiguredInterfaces, flags)
        return [n for n in range(BOARD_COUNT) if flags[n]]

    def new_board(self) -> BoardConfig:
        """A proposal for a free board: the first slot 0..99 without a board, nothing written."""
        record = BoardConfig()
        self._call("new_board", self._library.qor488config_NewBoard, ctypes.byref(record._raw))
        return record

    def commit(self) -> None:
        """Writes the changes to ``gpib.ini`` through a temporary file and one move."""
        self._check_thread("commit")
        with _held_lock:
            failed = _held.failed
        if failed:
            raise TransactionAborted("commit", f"{failed}; its changes are still in memory and are dropped when "
                                               "the outermost lock is given back, so nothing was committed")
        call(self._library, self._library.qor488config_CommitChanges, operation="commit")
        with _held_lock:
            _held.unsaved = False

    def device(self, device: int) -> DeviceConfig:
        """``[DEVn]`` as a record; :class:`NotFound` for n above 32 and for an
        absent or incomplete section."""
        record = DeviceConfig()

        def refine(status: int, detail: Optional[str]) -> Optional[Qor488ConfigError]:
            if status != ERROR_WRITE:
                return None
            why = f"device templates are DEV1..DEV{LAST_DEVICE_TEMPLATE}" if device > LAST_DEVICE_TEMPLATE else \
                "it is absent or lacks a key"
            return NotFound(status, "device", message=f"no device template [DEV{device}]: {why}", detail=detail)

        self._call("device", self._library.qor488config_GetDeviceTemplateById, _number("device", device),
                   ctypes.byref(record._raw), refine=refine)
        return record

    def device_by_name(self, name: str) -> DeviceConfig:
        """The first of ``[DEV1]``..``[DEV32]`` whose DeviceName equals ``name`` in
        upper case; :class:`NotFound` when none does."""
        record = DeviceConfig()

        def refine(status: int, detail: Optional[str]) -> Optional[Qor488ConfigError]:
            if status != ERROR_WRITE:
                return None
            return NotFound(status, "device_by_name", field="deviceName",
                            message=f"no device template named {name!r}", detail=detail)

        self._call("device_by_name", self._library.qor488config_GetDeviceTemplateByName, text_argument("name", name),
                   ctypes.byref(record._raw), refine=refine)
        return record

    def set_device(self, device: int, record: DeviceConfig) -> None:
        """Stores ``record`` as ``[DEVn]`` (any n 0..255; only 1..32 are found by name)."""
        stored = record_argument(DeviceConfig, record, "set_device")
        self._call("set_device", self._library.qor488config_SetDeviceTemplate, _number("device", device),
                   ctypes.byref(stored._raw))
        self._changed()


def _wait_text(timeout_ms: int) -> Optional[int]:
    return None if timeout_ms == WAIT_WITHOUT_LIMIT else timeout_ms


class ConfigurationLock:
    """Takes the cross-process configuration lock on entry and gives it back on exit.

    Locks nest: every entry is matched by one exit. The thread that entered
    must be the one that leaves. Leaving the outermost lock with saved
    changes that were not committed warns (:class:`ForgottenWorkWarning`,
    also logged): the next lock drops them. A lock object collected while
    still held gives the lock back, and warns.
    """

    def __init__(self, timeout_ms: Optional[int] = 5000, library: Optional[Library] = None) -> None:
        if timeout_ms is None:
            timeout_ms = WAIT_WITHOUT_LIMIT
        if isinstance(timeout_ms, bool) or not isinstance(timeout_ms, int) or \
                not 0 <= timeout_ms <= WAIT_WITHOUT_LIMIT:
            raise ValueError(f"timeout_ms must be 0..{WAIT_WITHOUT_LIMIT} or None, not {timeout_ms!r}")
        self._timeout_ms = timeout_ms
        self._library = library
        self._holders: List[int] = []

    def _refusal(self, library: Library, status: int, detail: Optional[str]) -> Optional[Qor488ConfigError]:
        if status == PLATFORM_ERROR_TIMEOUT:
            holder = _holder_now()
            mine = holder is not None and holder != threading.get_ident()
            return LockTimeout(status, "lock", timeout_ms=_wait_text(self._timeout_ms), detail=detail,
                               holder="another thread of this process" if mine else "another process")
        # One status covers a library that did not start and a gpib.ini it
        # could not load; the library's look at the folder and the file says which.
        if status != ERROR_GENERAL:
            return None
        cause = library.start_failure_cause()
        return LibraryNotStarted(status, "lock", cause, detail) if cause else None

    def __enter__(self) -> Configuration:
        library = self._library or load_library()
        call(library, library.qor488config_LockQor488ConfigWithTimeout, self._timeout_ms,
             refine=lambda status, detail: self._refusal(library, status, detail), operation="lock")
        self._library = library
        me = threading.get_ident()
        self._holders.append(me)
        with _held_lock:
            if _held.depth == 0:
                # The outermost lock reloads gpib.ini: nothing is pending.
                _held.unsaved = False
                _held.failed = None
                _held.owner = me
            _held.depth += 1
        return Configuration(library, self)

    def _release(self) -> bool:
        """Gives one lock back; True when it was the outermost one and saved
        changes were not committed (nor given up by a failed transaction)."""
        if self._holders[-1] != threading.get_ident():
            raise RuntimeError("the configuration lock must be given back by the thread that took it")
        self._holders.pop()
        assert self._library is not None
        with _held_lock:
            _held.depth -= 1
            dropped = _held.depth == 0 and _held.unsaved and _held.failed is None
            if _held.depth == 0:
                _held.unsaved = False
                _held.failed = None
                _held.owner = None
        self._library.qor488config_UnlockQor488Config()
        return dropped

    def _drop_level(self) -> None:
        """Gives back one level of a lock that was dropped while held."""
        self._release()

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        if self._release() and kind is None:
            warn_forgotten("the configuration lock was given back with saved changes that were not committed; "
                           "the next lock drops them (commit, or use transaction())", stacklevel=2)

    def __del__(self) -> None:
        holders = getattr(self, "_holders", None)
        if not holders:
            return
        try:
            self._give_back_dropped()
        except Exception:  # noqa: B902 - at interpreter exit the modules may be gone; the OS frees the lock then
            pass

    def _give_back_dropped(self) -> None:
        me = threading.get_ident()
        given_back = 0
        while self._holders and self._holders[-1] == me:
            self._drop_level()
            given_back += 1
        if self._holders:
            warn_forgotten(f"a configuration lock taken by thread {self._holders[-1]} was dropped while held and "
                           "cannot be given back from this thread; that thread still holds it", stacklevel=1)
        elif given_back:
            warn_forgotten("a configuration lock was dropped while held; it was given back, and changes that "
                           "were not committed are dropped (leave the lock with 'with', or call __exit__)",
                           stacklevel=1)


class Transaction(ConfigurationLock):
    """``with transaction() as cfg:`` commits when the block succeeds and drops
    the changes when it raises.

    A transaction entered inside another one joins it: only the outermost
    commits, at its exit. When a nested transaction raises (even if the
    exception is caught in the outer block), the whole transaction has
    failed: nothing more can be committed, and the outermost exit raises
    :class:`TransactionAborted` and commits nothing.
    """

    def __init__(self, timeout_ms: Optional[int] = 5000, library: Optional[Library] = None) -> None:
        super().__init__(timeout_ms, library)
        self._outermost: List[bool] = []

    def __enter__(self) -> Configuration:
        store = super().__enter__()
        with _held_lock:
            _held.transactions += 1
            self._outermost.append(_held.transactions == 1)
        return store

    def _drop_level(self) -> None:
        # A dropped transaction commits nothing, and one it was nested in can no longer commit either.
        with _held_lock:
            _held.transactions -= 1
            self._outermost.pop()
            if _held.failed is None:
                _held.failed = "a transaction was dropped while held"
        self._release()

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        with _held_lock:
            _held.transactions -= 1
            outermost = self._outermost.pop()
            if kind is not None and _held.failed is None:
                _held.failed = f"a transaction failed ({kind.__name__}: {error})"
            failed = _held.failed
        if kind is None and failed is not None and outermost:
            self._release()
            raise TransactionAborted("transaction", f"{failed}; nothing of the whole transaction was committed")
        if kind is None and outermost:
            try:
                assert self._library is not None
                Configuration(self._library).commit()
            except BaseException:
                self._release()
                raise
        self._release()


def lock(timeout_ms: Optional[int] = 5000, library: Optional[Library] = None) -> ConfigurationLock:
    """``with lock(timeout_ms=5000) as cfg:`` holds the configuration lock for the block.

    ``timeout_ms`` None waits without limit. Raises :class:`LockTimeout`
    when another process, or another thread of this one, held the lock for
    the whole time-out.
    """
    return ConfigurationLock(timeout_ms, library)


def transaction(timeout_ms: Optional[int] = 5000, library: Optional[Library] = None) -> Transaction:
    """``with transaction() as cfg:`` holds the lock, commits when the block
    succeeds and drops its changes when it raises.

    Nested transactions join the outermost one: one commit, at its exit; a
    nested one that raises makes the outermost exit raise
    :class:`TransactionAborted` and commit nothing.
    """
    return Transaction(timeout_ms, library)
