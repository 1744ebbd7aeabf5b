"""Finding and loading the shared library, with the prototypes of its exports."""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from pathlib import Path
from typing import List, Optional, Union

from .errors import LibraryNotFoundError
from .records import BoardConfig, DeviceConfig

#: Names the library has on this system, the plain one first.
if sys.platform == "win32":
    LIBRARY_FILE_NAMES = ("qor488config.dll",)
else:
    LIBRARY_FILE_NAMES = ("libqor488config.so", "libqor488config.so.25")

ENVIRONMENT_VARIABLE = "QOR488CONFIG_LIBRARY"

_status = ctypes.POINTER(ctypes.c_int32)
_u8 = ctypes.c_uint8
_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32

#: The change callback: a function of one context pointer.
ChangeCallbackType = ctypes.CFUNCTYPE(None, ctypes.c_void_p)

# Version functions keep their C++ names (the same on Linux and MinGW).
_VERSION_SYMBOLS = {
    "getCurrentVersion": "_ZN21nQOR488CONFIG_QOR488217getCurrentVersionERi",
    "getOldestCompatibleVersion": "_ZN21nQOR488CONFIG_QOR488226getOldestCompatibleVersionERi",
    "compareVersion": "_ZN21nQOR488CONFIG_QOR488214compareVersionERK11PlatVersionS2_RiPKc",
    "versionToString": "_ZNK11PlatVersion8toStringEPc",
}

_PROTOTYPES = {
    "qor488config_LockQor488ConfigWithTimeout": (None, [_u32, _status]),
    "qor488config_UnlockQor488Config": (None, []),
    "qor488config_LoadBoard": (None, [_u8, _i32, ctypes.POINTER(BoardConfig), _status]),
    "qor488config_LoadAllBoards": (None, [ctypes.POINTER(BoardConfig), _i32, ctypes.POINTER(_u8), _status]),
    "qor488config_NewBoard": (None, [ctypes.POINTER(BoardConfig), _status]),
    "qor488config_SaveBoard": (None, [ctypes.POINTER(BoardConfig), _i32, _status]),
    "qor488config_RemoveBoard": (None, [_u8, _i32, _status]),
    "qor488config_GetConfiguredInterfaces": (None, [ctypes.POINTER(_u32), _status]),
    "qor488config_CommitChanges": (None, [_status]),
    "qor488config_GetDeviceTemplateByName": (None, [ctypes.c_char_p, ctypes.POINTER(DeviceConfig), _status]),
    "qor488config_GetDeviceTemplateById": (None, [_u8, ctypes.POINTER(DeviceConfig), _status]),
    "qor488config_SetDeviceTemplate": (None, [_u8, ctypes.POINTER(DeviceConfig), _status]),
    "qor488config_GetBoardTemplate": (None, [ctypes.c_char_p, ctypes.POINTER(BoardConfig), ctypes.c_char_p,
                                             _status]),
    "qor488config_SetBoardTemplate": (None, [ctypes.c_char_p, ctypes.POINTER(BoardConfig), ctypes.c_char_p,
                                             _status]),
    # The previous callback comes back as a bare address: no ctypes object
    # is made for a function the package may already have let go.
    "qor488config_RegisterForChangeNotification": (ctypes.c_void_p, [ChangeCallbackType, ctypes.c_void_p,
                                                                     _status]),
    "getCurrentVersion": (_u32, [_status]),
    "getOldestCompatibleVersion": (_u32, [_status]),
    "compareVersion": (None, [ctypes.POINTER(_u32), ctypes.POINTER(_u32), _status, ctypes.c_char_p]),
    "versionToString": (None, [ctypes.POINTER(_u32), ctypes.c_char_p]),
}


class Library:
    """The loaded shared library; its exports are attributes by their C names
    (the version functions by their short names)."""

    def __init__(self, handle: ctypes.CDLL) -> None:
        self.handle = handle
        self.path = getattr(handle, "_name", "")
        for name, (result, arguments) in _PROTOTYPES.items():
            function = getattr(handle, _VERSION_SYMBOLS.get(name, name))
            function.restype = result
            function.argtypes = arguments
            setattr(self, name, function)


_loaded: Optional[Library] = None
_loading = threading.Lock()


def _candidates(path: Optional[Union[str, os.PathLike]]) -> List[str]:
    """Where to look, in order: the given path, the environment variable, beside
    the package, then the system's loader by name."""
    if path is not None:
        return [os.fspath(path)]
    environment = os.environ.get(ENVIRONMENT_VARIABLE)
    if environment:
        return [environment]
    here = Path(__file__).resolve().parent
    beside = [str(folder / name) for folder in (here, here.parent) for name in LIBRARY_FILE_NAMES
              if (folder / name).is_file()]
    system = list(LIBRARY_FILE_NAMES[::-1])
    found = ctypes.util.find_library("qor488config")
    if found:
        system.append(found)
    return beside + system


def load_library(path: Optional[Union[str, os.PathLike]] = None) -> Library:
    """The process's library, loaded on first use.

    ``path`` names the file explicitly; without it the library is looked for
    through ``QOR488CONFIG_LIBRARY``, beside the package, then by the system's
    loader. The library reads ``PROGRAMDATA`` when it is loaded, so set that
    first. A process has one library: asking for another file later raises.
    """
    global _loaded
    with _loading:
        if _loaded is not None:
            if path is not None and os.path.realpath(os.fspath(path)) != os.path.realpath(_loaded.path):
                raise RuntimeError(f"qor488config is already loaded from {_loaded.path}")
            return _loaded
        failures = []
        for candidate in _candidates(path):
            try:
                _loaded = Library(ctypes.CDLL(candidate))
                return _loaded
            except OSError as error:
                failures.append(f"{candidate}: {error}")
        raise LibraryNotFoundError("the qor488config library was not found; tried " + "; ".join(failures))
