"""The configuration lock and what may be done while holding it."""
from __future__ import annotations

import ctypes
import threading
from types import TracebackType
from typing import List, Optional, Type

from ._library import Library, load_library
from .errors import check
from .records import BoardConfig, DeviceConfig

WAIT_WITHOUT_LIMIT = 0xFFFFFFFF
BOARD_COUNT = 100
_WORKING, _BACKUP, _BOTH = 0, 1, 2


def _call(function, *arguments) -> None:
    status = ctypes.c_int32(0)
    function(*arguments, ctypes.byref(status))
    check(status.value, function.__name__)


def _record(expected: type, record: object) -> None:
    if not isinstance(record, expected):
        raise TypeError(f"expected a {expected.__name__}, not {type(record).__name__}")


def _number(what: str, value: int) -> int:
    # The library takes 8-bit numbers; ctypes would silently cut larger ones.
    if not isinstance(value, int) or not 0 <= value <= 255:
        raise ValueError(f"{what} must be 0..255, not {value!r}")
    return value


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

    def load_board(self, board: int, backup: bool = False) -> BoardConfig:
        """``[GPIBn]`` (or ``[BACKUPGPIBn]``) as a record; -50150 if it is absent or incomplete."""
        record = BoardConfig()
        _call(self._library.qor488config_LoadBoard, _number("board", board), _BACKUP if backup else _WORKING,
              ctypes.byref(record))
        return record

    def save_board(self, board: int, record: BoardConfig, both: bool = True) -> None:
        """Stores ``record`` as board ``board`` (also as its backup when ``both``).

        A value out of range raises with -1; the keys before it stay written in
        memory, so do not commit after such a failure unless that is meant.
        """
        _record(BoardConfig, record)
        stored = record.copy()
        stored.boardIndex = _number("board", board)
        _call(self._library.qor488config_SaveBoard, ctypes.byref(stored), _BOTH if both else _WORKING)

    def remove_board(self, board: int, both: bool = True) -> None:
        """Resets the board's sections to the defaults of a slot without a board."""
        _call(self._library.qor488config_RemoveBoard, _number("board", board), _BOTH if both else _WORKING)

    def boards(self, backup: bool = False) -> List[BoardConfig]:
        """The configured boards among 0..99 (``boardType`` other than 0xFF), in board order."""
        records = (BoardConfig * BOARD_COUNT)()
        count = ctypes.c_uint8(BOARD_COUNT)
        _call(self._library.qor488config_LoadAllBoards, records, _BACKUP if backup else _WORKING,
              ctypes.byref(count))
        if count.value == 0:
            # The list loader reports a missing lock as no boards; ask a call that says so.
            self.configured()
        return [records[i].copy() for i in range(count.value)]

    def configured(self) -> List[int]:
        """Numbers 0..99 whose ``[GPIBn]`` holds a BoardType other than the text "0xFF"."""
        flags = (ctypes.c_uint32 * BOARD_COUNT)()
        _call(self._library.qor488config_GetConfiguredInterfaces, flags)
        return [n for n in range(BOARD_COUNT) if flags[n]]

    def new_board(self) -> BoardConfig:
        """A proposal for a free board: the first slot 0..99 without a board, nothing written."""
        record = BoardConfig()
        _call(self._library.qor488config_NewBoard, ctypes.byref(record))
        return record

    def commit(self) -> None:
        """Writes the changes to ``gpib.ini`` through a temporary file and one move."""
        _call(self._library.qor488config_CommitChanges)

    def device(self, device: int) -> DeviceConfig:
        """``[DEVn]`` as a record (n up to 32; -1 for others and for an incomplete section)."""
        record = DeviceConfig()
        _call(self._library.qor488config_GetDeviceTemplateById, _number("device", device), ctypes.byref(record))
        return record

    def device_by_name(self, name: str) -> DeviceConfig:
        """The first of ``[DEV1]``..``[DEV32]`` whose DeviceName equals ``name`` in upper case."""
        record = DeviceConfig()
        _call(self._library.qor488config_GetDeviceTemplateByName, name.encode("utf-8"), ctypes.byref(record))
        return record

    def set_device(self, device: int, record: DeviceConfig) -> None:
        """Stores ``record`` as ``[DEVn]`` (any n 0..255; only 1..32 are found by name)."""
        _record(DeviceConfig, record)
        stored = record.copy()
        _call(self._library.qor488config_SetDeviceTemplate, _number("device", device), ctypes.byref(stored))


class ConfigurationLock:
    """Takes the cross-process configuration lock on entry and gives it back on exit.

    Locks nest: every entry is matched by one exit. The thread that entered
    must be the one that leaves.
    """

    def __init__(self, timeout_ms: Optional[int] = 5000, library: Optional[Library] = None) -> None:
        if timeout_ms is None:
            timeout_ms = WAIT_WITHOUT_LIMIT
        if not isinstance(timeout_ms, int) or not 0 <= timeout_ms <= WAIT_WITHOUT_LIMIT:
            raise ValueError(f"timeout_ms must be 0..{WAIT_WITHOUT_LIMIT} or None, not {timeout_ms!r}")
        self._timeout_ms = timeout_ms
        self._library = library
        self._holders: List[int] = []

    def __enter__(self) -> Configuration:
        library = self._library or load_library()
        _call(library.qor488config_LockQor488ConfigWithTimeout, self._timeout_ms)
        self._library = library
        self._holders.append(threading.get_ident())
        return Configuration(library)

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        if self._holders[-1] != threading.get_ident():
            raise RuntimeError("the configuration lock must be given back by the thread that took it")
        self._holders.pop()
        assert self._library is not None
        self._library.qor488config_UnlockQor488Config()


def lock(timeout_ms: Optional[int] = 5000, library: Optional[Library] = None) -> ConfigurationLock:
    """``with lock(timeout_ms=5000) as cfg:`` holds the configuration lock for the block.

    ``timeout_ms`` None waits without limit. Raises :class:`Qor488ConfigError`
    with -50560 when another process held the lock for the whole time-out.
    """
    return ConfigurationLock(timeout_ms, library)
