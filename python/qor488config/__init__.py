"""qor488config: the configuration of the Qor-488.2 GPIB driver stack, from Python.

A typed ctypes layer over the shared library ``libqor488config.so`` /
``qor488config.dll``::

    import qor488config
    from qor488config import BoardType, Timeout

    with qor488config.transaction(timeout_ms=5000) as cfg:   # commits on success
        board = cfg.load_board(0)
        board.boardType = BoardType.VANTREL_40
        board.tmo = Timeout.T3s        # or "3sec", or 12
        cfg.save_board(0, board)

Record fields take their enum, its text form or the number and refuse what
would not read back as given (:class:`ValueRefused`, naming the field).
Every failing call raises a :class:`Qor488ConfigError` with the library's
status, its text and the library's failure detail; :class:`LockTimeout`,
:class:`LockNotHeld`, :class:`NotFound` and :class:`LibraryNotStarted` are
what scripts handle apart. The library's diagnostic lines go to the
``qor488config`` logger.

Each name is imported when it is first used, so that ``import qor488config``
costs a script only what it uses.
"""
from __future__ import annotations

from ._version import __version__ as __version__

# Not typing's: importing typing would cost more than the rest of this
# module. Type checkers know the name.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, List

    # Explicit re-exports, for type checkers; at run time __getattr__ imports them.
    from ._status_texts import *  # noqa: F401,F403 - the status constants
    from ._library import (ENVIRONMENT_VARIABLE as ENVIRONMENT_VARIABLE, LIBRARY_FILE_NAMES as LIBRARY_FILE_NAMES,
                           Library as Library, load_library as load_library)
    from ._location import (configuration_folder as configuration_folder)
    from ._status_texts import (STATUS_NAMES as STATUS_NAMES, STATUS_TEXTS as STATUS_TEXTS)
    from .errors import (ForgottenWorkWarning as ForgottenWorkWarning, LibraryNotFoundError as LibraryNotFoundError,
                         LibraryNotStarted as LibraryNotStarted, LockNotHeld as LockNotHeld, LockTimeout as LockTimeout,
                         NotFound as NotFound, Qor488ConfigError as Qor488ConfigError,
                         Qor488ConfigWarning as Qor488ConfigWarning, TransactionAborted as TransactionAborted,
                         ValueRefused as ValueRefused, status_text as status_text)
    from .records import (BOARD_COUNT as BOARD_COUNT, NETWORK_BOARD_TYPES as NETWORK_BOARD_TYPES,
                          BoardConfig as BoardConfig, BoardType as BoardType, DeviceConfig as DeviceConfig,
                          EosCompare as EosCompare, PollTime as PollTime, Timeout as Timeout, Timing as Timing,
                          YesNo as YesNo)
    from .session import (WAIT_WITHOUT_LIMIT as WAIT_WITHOUT_LIMIT, Configuration as Configuration,
                          ConfigurationLock as ConfigurationLock, Transaction as Transaction, lock as lock,
                          transaction as transaction)
    from .templates import (board_template as board_template, set_board_template as set_board_template)
    from .versions import (Version as Version, VersionRange as VersionRange, check_version as check_version,
                           library_version as library_version, version as version)
    from .notification import (Registration as Registration, Watcher as Watcher, unwatch as unwatch, watch as watch)

# Where each public name lives; the status constants are all in _status_texts.
_HOMES: Dict[str, str] = {}
for _module, _names in (
        ("_library", "ENVIRONMENT_VARIABLE LIBRARY_FILE_NAMES Library load_library"),
        ("_location", "configuration_folder"),
        ("_status_texts", "STATUS_NAMES STATUS_TEXTS"),
        ("errors", "ForgottenWorkWarning LibraryNotFoundError LibraryNotStarted LockNotHeld LockTimeout NotFound "
                   "Qor488ConfigError Qor488ConfigWarning TransactionAborted ValueRefused status_text"),
        ("records", "BOARD_COUNT NETWORK_BOARD_TYPES BoardConfig BoardType DeviceConfig EosCompare PollTime Timeout "
                    "Timing YesNo"),
        ("session", "WAIT_WITHOUT_LIMIT Configuration ConfigurationLock Transaction lock transaction"),
        ("templates", "board_template set_board_template"),
        ("versions", "Version VersionRange check_version library_version version"),
        ("notification", "Registration Watcher unwatch watch")):
    _HOMES.update(dict.fromkeys(_names.split(), _module))
del _module, _names

__all__ = sorted(list(_HOMES) + ["__version__"])


def __getattr__(name: str) -> Any:
    import importlib
    home = _HOMES.get(name)
    if home is None and name.isupper():
        home = "_status_texts"
    module = importlib.import_module(f".{home or '_status_texts'}", __name__)
    if home is None or not hasattr(module, name):
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    value = getattr(module, name)
    globals()[name] = value
    return value


def __dir__() -> List[str]:
    from . import _status_texts
    return sorted(set(globals()) | set(_HOMES) | {name for name in vars(_status_texts) if name.isupper()})
