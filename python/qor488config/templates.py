"""Board templates in files of the caller's choice; these take no lock."""
from __future__ import annotations

import ctypes
import os
from typing import Optional, Union

from ._library import load_library
from .records import BoardConfig
from .session import _call, _record

PathLike = Union[str, "os.PathLike[str]"]


def _path(path: Optional[PathLike]) -> Optional[bytes]:
    return None if path is None else os.fsencode(path)


def board_template(section: str, path: Optional[PathLike] = None) -> BoardConfig:
    """The board section ``section`` (any case) of the file ``path`` as a record.

    A missing file is created with the default ``gpib.ini`` contents. ``path``
    None names the shared ``gpib.ini``; hold the configuration lock then.
    """
    record = BoardConfig()
    _call(load_library().qor488config_GetBoardTemplate, section.encode("utf-8"), ctypes.byref(record), _path(path))
    return record


def set_board_template(section: str, record: BoardConfig, path: Optional[PathLike] = None) -> None:
    """Writes ``record`` as section ``section`` of ``path`` and saves that file at once."""
    _record(BoardConfig, record)
    stored = record.copy()
    _call(load_library().qor488config_SetBoardTemplate, section.encode("utf-8"), ctypes.byref(stored),
          _path(path))
