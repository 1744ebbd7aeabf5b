"""The configuration lock and what may be done while holding it."""
from __future__ import annotations

import ctypes
import threading
import warnings
from types import TracebackType
from typing import Any, Callable, List, Optional, Type, TypeVar

from ._library import Library, load_library
from ._status_texts import ERROR_GENERAL, ERROR_WRITE
from .errors import LibraryNotStarted, NotFound, Qor488ConfigError, error_for, warn_for
from .records import BOARD_COUNT, LAST_DEVICE_TEMPLATE, BoardConfig, DeviceConfig, check_record

WAIT_WITHOUT_LIMIT = 0xFFFFFFFF
_WORKING, _BACKUP, _BOTH = 0, 1, 2


def call(library: Library, function: Callable[..., Any], *arguments: Any,
         refine: Optional[Callable[[int, Optional[str]], Optional[Qor488ConfigError]]] = None) -> None:
    """Calls an export with a status and raises for a failure, with the
    library's failure detail; ``refine`` may give a more telling exception."""
    status = ctypes.c_int32(0)
    function(*arguments, ctypes.byref(status))
    check_status(library, status.value, function.__name__, refine)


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
    if "\0" in value:
        raise ValueError(f"{what}: embedded null character")
    return value.encode("utf-8")


def _number(what: str, value: int) -> int:
    # The library takes 8-bit numbers; ctypes would silently cut larger ones.
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= 255:
        raise ValueError(f"{what} must be 0..255, not {value!r}")
    return value


class _Held:
    """This process's locks taken through the package, and whether changes
    were saved since the last commit."""

    def __init__(self) -> None:
        self.depth = 0
        self.unsaved = False


_held = _Held()
_held_lock = threading.Lock()


class Configuration:
    """The store of ``gpib.ini`` while this process holds the configuration lock.

    Board numbers are 0..255: the functions that walk all boards see 0..99,
    higher numbers name sections ``[GPIB100]`` and above that only
    :meth:`load_board`, :meth:`save_board` and :meth:`remove_board` reach.
    Changes stay in memory until :meth:`commit`; giving the lock back without
    committing drops them at the next outermost lock.
    """

    def __init__(self, library: Library) -> None:
        self._library = library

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

        call(self._library, self._library.qor488config_LoadBoard, _number("board", board),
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
        call(self._library, self._library.qor488config_SaveBoard, ctypes.byref(stored._raw),
             _BOTH if both else _WORKING)
        self._changed()

    def remove_board(self, board: int, both: bool = True) -> None:
        """Resets the board's sections to the defaults of a slot without a board."""
        call(self._library, self._library.qor488config_RemoveBoard, _number("board", board),
             _BOTH if both else _WORKING)
        self._changed()

    def boards(self, backup: bool = False) -> List[BoardConfig]:
        """The configured boards among 0..99 (``boardType`` other than 0xFF), in board order."""
        records = (BoardConfig._layout * BOARD_COUNT)()
        count = ctypes.c_uint8(BOARD_COUNT)
        call(self._library, self._library.qor488config_LoadAllBoards, records, _BACKUP if backup else _WORKING,
             ctypes.byref(count))
        if count.value == 0:
            # The list loader reports a missing lock as no boards; ask a call that says so.
            self.configured()
        return [BoardConfig.from_bytes(bytes(records[i])) for i in range(count.value)]

    def configured(self) -> List[int]:
        """Numbers 0..99 whose ``[GPIBn]`` holds a BoardType other than the text "0xFF"."""
        flags = (ctypes.c_uint32 * BOARD_COUNT)()
        call(self._library, self._library.qor488config_GetConfiguredInterfaces, flags)
        return [n for n in range(BOARD_COUNT) if flags[n]]

    def new_board(self) -> BoardConfig:
        """A proposal for a free board: the first slot 0..99 without a board, nothing written."""
        record = BoardConfig()
        call(self._library, self._library.qor488config_NewBoard, ctypes.byref(record._raw))
        return record

    def commit(self) -> None:
        """Writes the changes to ``gpib.ini`` through a temporary file and one move."""
        call(self._library, self._library.qor488config_CommitChanges)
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

        call(self._library, self._library.qor488config_GetDeviceTemplateById, _number("device", device),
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

        call(self._library, self._library.qor488config_GetDeviceTemplateByName, text_argument("name", name),
             ctypes.byref(record._raw), refine=refine)
        return record

    def set_device(self, device: int, record: DeviceConfig) -> None:
        """Stores ``record`` as ``[DEVn]`` (any n 0..255; only 1..32 are found by name)."""
        stored = record_argument(DeviceConfig, record, "set_device")
        call(self._library, self._library.qor488config_SetDeviceTemplate, _number("device", device),
             ctypes.byref(stored._raw))
        self._changed()


def _lock_refusal(library: Library) -> Callable[[int, Optional[str]], Optional[Qor488ConfigError]]:
    # One status covers a library that did not start and a gpib.ini it
    # could not load; the library's look at the folder and the file says which.
    def refine(status: int, detail: Optional[str]) -> Optional[Qor488ConfigError]:
        if status != ERROR_GENERAL:
            return None
        cause = library.start_failure_cause()
        return LibraryNotStarted(status, "lock", cause, detail) if cause else None
    return refine


class ConfigurationLock:
    """Takes the cross-process configuration lock on entry and gives it back on exit.

    Locks nest: every entry is matched by one exit. The thread that entered
    must be the one that leaves. Leaving the outermost lock with saved
    changes that were not committed warns (ResourceWarning): the next lock
    drops them.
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

    def __enter__(self) -> Configuration:
        library = self._library or load_library()
        call(library, library.qor488config_LockQor488ConfigWithTimeout, self._timeout_ms,
             refine=_lock_refusal(library))
        self._library = library
        self._holders.append(threading.get_ident())
        with _held_lock:
            if _held.depth == 0:
                _held.unsaved = False  # the outermost lock reloads gpib.ini
            _held.depth += 1
        return Configuration(library)

    def _release(self) -> bool:
        """Gives one lock back; True when it was the outermost one and saved
        changes were not committed."""
        if self._holders[-1] != threading.get_ident():
            raise RuntimeError("the configuration lock must be given back by the thread that took it")
        self._holders.pop()
        assert self._library is not None
        with _held_lock:
            _held.depth -= 1
            dropped = _held.depth == 0 and _held.unsaved
            if _held.depth == 0:
                _held.unsaved = False
        self._library.qor488config_UnlockQor488Config()
        return dropped

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        if self._release() and kind is None:
            warnings.warn("the configuration lock was given back with saved changes that were not committed; "
                          "the next lock drops them (commit, or use transaction())", ResourceWarning, stacklevel=2)


class Transaction(ConfigurationLock):
    """``with transaction() as cfg:`` commits when the block succeeds and drops
    the changes when it raises."""

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        if kind is None:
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
    when another process held the lock for the whole time-out.
    """
    return ConfigurationLock(timeout_ms, library)


def transaction(timeout_ms: Optional[int] = 5000, library: Optional[Library] = None) -> Transaction:
    """``with transaction() as cfg:`` holds the lock, commits when the block
    succeeds and drops its changes when it raises (at once when it is the
    outermost lock; nested, when the outermost lock is given back)."""
    return Transaction(timeout_ms, library)
