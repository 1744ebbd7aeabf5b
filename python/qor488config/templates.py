"""Board templates in files of the caller's choice; these take no lock."""
from __future__ import annotations

import ctypes
import os
from typing import Optional, Union

from ._library import load_library
from .records import BoardConfig
from .session import call, record_argument, text_argument

PathLike = Union[str, "os.PathLike[str]"]


def _path(path: Optional[PathLike]) -> Optional[bytes]:
    if path is None:
        return None
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("path: embedded null character")
    return encoded


def board_template(section: str, path: Optional[PathLike] = None) -> BoardConfig:
    """The board section ``section`` (any case) of the file ``path`` as a record.

    A missing file is created with the default ``gpib.ini`` contents. ``path``
    None names the shared ``gpib.ini``; hold the configuration lock then.
    """
    record = BoardConfig()
    library = load_library()
    call(library, library.qor488config_GetBoardTemplate, text_argument("section", section),
         ctypes.byref(record._raw), _path(path))
    return record


def set_board_template(section: str, record: BoardConfig, path: Optional[PathLike] = None) -> None:
    """Writes ``record`` as section ``section`` of ``path`` and saves that file at once."""
    stored = record_argument(BoardConfig, record, "set_board_template")
    library = load_library()
    call(library, library.qor488config_SetBoardTemplate, text_argument("section", section),
         ctypes.byref(stored._raw), _path(path))
