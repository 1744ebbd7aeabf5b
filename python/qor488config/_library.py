"""Finding and loading the shared library, with the prototypes of its exports,
and the routing of its diagnostic lines to the ``qor488config`` logger."""
from __future__ import annotations

import atexit
import ctypes
import os
import sys
import threading
from typing import Any, Dict, Iterator, List, Optional, Tuple, Union
from contextlib import contextmanager

from ._install_paths import LIBRARY_DIRS
from ._key_table import VERSION_SYMBOLS
from .errors import LibraryNotFoundError, LibraryNotStarted, package_logger
from ._status_texts import ERROR_GENERAL
from ._version import LIBRARY_MAJOR_VERSION
from .records import BoardConfig, DeviceConfig

#: Names the library has on this system, the plain one first.
if sys.platform == "win32":
    LIBRARY_FILE_NAMES = ("qor488config.dll",)
else:
    LIBRARY_FILE_NAMES = ("libqor488config.so", f"libqor488config.so.{LIBRARY_MAJOR_VERSION}")

ENVIRONMENT_VARIABLE = "QOR488CONFIG_LIBRARY"
# Read by the library when it starts: "none" keeps its lines off stderr.
_LOG_VARIABLE = "QOR488CONFIG_LOG"


_status = ctypes.POINTER(ctypes.c_int32)
_u8 = ctypes.c_uint8
_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_board = ctypes.POINTER(BoardConfig._layout)
_device = ctypes.POINTER(DeviceConfig._layout)

#: The change callback: a function of one context pointer.
ChangeCallbackType = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
#: The diagnostic handler: a context pointer and one line of text.
DiagnosticHandlerType = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)

_PROTOTYPES: Dict[str, Tuple[Any, List[Any]]] = {
    "qor488config_LockQor488ConfigWithTimeout": (None, [_u32, _status]),
    "qor488config_UnlockQor488Config": (None, []),
    "qor488config_LoadBoard": (None, [_u8, _i32, _board, _status]),
    "qor488config_LoadAllBoards": (None, [_board, _i32, ctypes.POINTER(_u8), _status]),
    "qor488config_NewBoard": (None, [_board, _status]),
    "qor488config_SaveBoard": (None, [_board, _i32, _status]),
    "qor488config_RemoveBoard": (None, [_u8, _i32, _status]),
    "qor488config_GetConfiguredInterfaces": (None, [ctypes.POINTER(_u32), _status]),
    "qor488config_CommitChanges": (None, [_status]),
    "qor488config_GetDeviceTemplateByName": (None, [ctypes.c_char_p, _device, _status]),
    "qor488config_GetDeviceTemplateById": (None, [_u8, _device, _status]),
    "qor488config_SetDeviceTemplate": (None, [_u8, _device, _status]),
    "qor488config_GetBoardTemplate": (None, [ctypes.c_char_p, _board, ctypes.c_char_p, _status]),
    "qor488config_SetBoardTemplate": (None, [ctypes.c_char_p, _board, ctypes.c_char_p, _status]),
    # The previous callback comes back as a bare address: no ctypes object
    # is made for a function the package may already have let go.
    "qor488config_RegisterForChangeNotification": (ctypes.c_void_p, [ChangeCallbackType, ctypes.c_void_p,
                                                                     _status]),
    "getCurrentVersion": (_u32, [_status]),
    "getOldestCompatibleVersion": (_u32, [_status]),
    "compareVersion": (None, [ctypes.POINTER(_u32), ctypes.POINTER(_u32), _status, ctypes.c_char_p]),
    "versionToString": (None, [ctypes.POINTER(_u32), ctypes.c_char_p]),
}

# Newer than the contract's exports: used when the library has them.
_DIAGNOSTIC_PROTOTYPES: Dict[str, Tuple[Any, List[Any]]] = {
    "qor488config_SetDiagnosticHandler": (None, [DiagnosticHandlerType, ctypes.c_void_p]),
    "qor488config_GetLastFailureText": (_u32, [ctypes.c_char_p, _u32]),
}
# Newer still: why the library did not start, when it has it.
_START_FAILURE_PROTOTYPE = (_u32, [ctypes.c_char_p, _u32])
# Windows refuses to load a DLL whose start failed with this error.
_DLL_INIT_FAILED = 1114


def _diagnostic_line(_context: Optional[int], line: Optional[bytes]) -> None:
    # Called from any thread of the library, the worker's included.
    try:
        package_logger().warning("%s", (line or b"").decode("utf-8", "replace").rstrip("\n"))
    except BaseException:  # noqa: B036 - nothing may propagate into C
        pass


_diagnostic_handler = DiagnosticHandlerType(_diagnostic_line)


class Library:
    """The loaded shared library; its exports are attributes by their C names
    (the version functions by their short names)."""

    def __init__(self, handle: ctypes.CDLL) -> None:
        self.handle = handle
        self.path: str = getattr(handle, "_name", "")
        for name, (result, arguments) in _PROTOTYPES.items():
            self._bind(name, VERSION_SYMBOLS.get(name, name), result, arguments)
        self.has_diagnostics = all(hasattr(handle, name) for name in _DIAGNOSTIC_PROTOTYPES)
        if self.has_diagnostics:
            for name, (result, arguments) in _DIAGNOSTIC_PROTOTYPES.items():
                self._bind(name, name, result, arguments)
        self.has_start_failure_cause = hasattr(handle, "qor488config_GetStartFailureCause")
        if self.has_start_failure_cause:
            self._bind("qor488config_GetStartFailureCause", "qor488config_GetStartFailureCause",
                       *_START_FAILURE_PROTOTYPE)

    def _bind(self, name: str, symbol: str, result: Any, arguments: List[Any]) -> None:
        function = getattr(self.handle, symbol)
        function.restype = result
        function.argtypes = arguments
        setattr(self, name, function)

    def __getattr__(self, name: str) -> Any:
        # Only for the type checker's sake: every export is set in __init__.
        raise AttributeError(f"the library has no export {name}")

    def last_failure_text(self) -> Optional[str]:
        """The calling thread's last failure detail, or None (also when the
        library is too old to give one)."""
        return self._text(self.qor488config_GetLastFailureText) if self.has_diagnostics else None

    def start_failure_cause(self) -> Optional[str]:
        """Why the library did not start or cannot load gpib.ini, in words;
        None when the folder and the file look usable (or the library is too
        old to say)."""
        return self._text(self.qor488config_GetStartFailureCause) if self.has_start_failure_cause else None

    @staticmethod
    def _text(export: Any) -> Optional[str]:
        # Exports that copy as snprintf does: a result of size or more was cut.
        size = 512
        while True:
            buffer = ctypes.create_string_buffer(size)
            length = int(export(buffer, size))
            if length < size:
                return buffer.value.decode("utf-8", "replace") or None
            size = length + 1

    def route_diagnostics(self, to_logger: bool) -> None:
        """Sends the library's lines to the ``qor488config`` logger, or back to stderr."""
        if self.has_diagnostics:
            self.qor488config_SetDiagnosticHandler(_diagnostic_handler if to_logger else DiagnosticHandlerType(0),
                                                   None)


_loaded: Optional[Library] = None
_loading = threading.Lock()


def _install_python_folders(here: str) -> List[str]:
    """The python folder of the install this copy came from: the one holding
    it (used in place, through PYTHONPATH), or the one pip installed it from
    (the wheel's folder, or the source folder), which pip records beside the
    package (direct_url.json)."""
    import glob
    import json
    import urllib.parse
    import urllib.request
    parent = os.path.dirname(here)
    folders = [parent]
    for record in glob.glob(os.path.join(glob.escape(parent), "qor488config-*.dist-info", "direct_url.json")):
        try:
            with open(record, encoding="utf-8") as text:
                origin = json.load(text)
            url = urllib.parse.urlparse(origin["url"])
        except (OSError, ValueError, KeyError, TypeError, AttributeError):
            continue  # a record we cannot read names no install
        if url.scheme != "file":
            continue
        source = urllib.request.url2pathname(url.path)
        folders.append(source if "dir_info" in origin else os.path.dirname(source))
    return folders


def _folders() -> List[str]:
    """The folders looked in before the system's loader: beside the package,
    its parent, and the library folder of the install it came from."""
    here = os.path.dirname(os.path.realpath(__file__))
    return [here, os.path.dirname(here)] + [os.path.normpath(os.path.join(anchor, folder))
                                            for anchor in _install_python_folders(here) for folder in LIBRARY_DIRS]


def _system_names() -> Iterator[str]:
    """The names the system's loader is asked for; its own search comes last,
    as it starts a compiler or ldconfig."""
    yield from LIBRARY_FILE_NAMES[::-1]
    import ctypes.util
    found = ctypes.util.find_library("qor488config")
    if found:
        yield found


@contextmanager
def _quiet_start() -> Iterator[None]:
    # A failed start writes its lines before a handler can be set; the
    # package says the cause itself. A caller's own choice is kept.
    chosen = os.environ.get(_LOG_VARIABLE)
    if chosen is None:
        os.environ[_LOG_VARIABLE] = "none"
    try:
        yield
    finally:
        if chosen is None:
            os.environ.pop(_LOG_VARIABLE, None)


def _open(candidate: str) -> Optional[Library]:
    """The library in ``candidate``, or None when the system cannot load it;
    raises when it is a library that could not start."""
    try:
        with _quiet_start():
            handle = ctypes.CDLL(candidate)
    except OSError as error:
        # Windows refuses to load a library whose start failed, and with it
        # goes the look at why: the tool's own names it.
        if getattr(error, "winerror", None) == _DLL_INIT_FAILED:
            cause = f"the library at {candidate} did not start; 'qor488cfg list' names the cause"
            raise LibraryNotStarted(ERROR_GENERAL, "load_library", cause, str(error)) from error
        return None
    library = Library(handle)
    library.route_diagnostics(True)
    return library


def _named_file(named: str, by: str) -> Library:
    """The library in the one file a caller named; says why when it is none."""
    try:
        library = _open(named)
    except OSError as error:
        raise LibraryNotFoundError(f"{by} names {named}, which cannot be loaded ({error})", [named]) from None
    if library is not None:
        return library
    why = "does not exist" if not os.path.lexists(named) else \
        "is a folder" if os.path.isdir(named) else "is not a library this system can load"
    raise LibraryNotFoundError(f"{by} names {named}, which {why}", [named])


def _search() -> Library:
    folders = _folders()
    for folder in folders:
        for name in LIBRARY_FILE_NAMES:
            candidate = os.path.join(folder, name)
            if os.path.isfile(candidate):
                library = _open(candidate)
                if library is not None:
                    return library
    for name in _system_names():
        library = _open(name)
        if library is not None:
            return library
    raise LibraryNotFoundError(
        f"the qor488config library ({', '.join(LIBRARY_FILE_NAMES)}) was not found in "
        + ", ".join(folders) + " nor by the system's loader; install it, or set "
        + f"{ENVIRONMENT_VARIABLE} to its path", folders)


def load_library(path: Optional[Union[str, "os.PathLike[str]"]] = None) -> Library:
    """The process's library, loaded on first use.

    ``path`` names the file explicitly; without it the library is looked for
    through ``QOR488CONFIG_LIBRARY``, beside the package, in the library
    folder of the install the package came from, then by the system's
    loader. The library reads ``PROGRAMDATA`` when it is loaded, so set that
    first. A process has one library: asking for another file later raises.
    The library's diagnostic lines go to the ``qor488config`` logger.
    """
    global _loaded
    with _loading:
        if _loaded is not None:
            if path is not None and os.path.realpath(os.fspath(path)) != os.path.realpath(_loaded.path):
                raise RuntimeError(f"qor488config is already loaded from {_loaded.path}")
            return _loaded
        environment = os.environ.get(ENVIRONMENT_VARIABLE)
        if path is not None:
            _loaded = _named_file(os.fspath(path), "the path given to load_library")
        elif environment:
            _loaded = _named_file(environment, ENVIRONMENT_VARIABLE)
        else:
            _loaded = _search()
        return _loaded


@atexit.register
def _stop_routing_at_exit() -> None:
    # The library may write a line while the interpreter is shutting down.
    if _loaded is not None:
        _loaded.route_diagnostics(False)
