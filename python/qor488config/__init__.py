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
"""
from ._library import ENVIRONMENT_VARIABLE, LIBRARY_FILE_NAMES, Library, load_library
from ._location import configuration_folder
from ._status_texts import *  # noqa: F401,F403 - the status constants
from ._status_texts import STATUS_NAMES, STATUS_TEXTS
from ._version import __version__
from .errors import (LibraryNotFoundError, LibraryNotStarted, LockNotHeld, LockTimeout, NotFound, Qor488ConfigError,
                     Qor488ConfigWarning, ValueRefused, status_text)
from .records import (BOARD_COUNT, NETWORK_BOARD_TYPES, BoardConfig, BoardType, DeviceConfig, EosCompare, PollTime,
                      Timeout, Timing, YesNo)
from .session import WAIT_WITHOUT_LIMIT, Configuration, ConfigurationLock, Transaction, lock, transaction
from .templates import board_template, set_board_template
from .versions import Version, VersionRange, check_version, library_version, version
from .notification import Registration, Watcher, unwatch, watch

__all__ = [
    "BOARD_COUNT", "BoardConfig", "BoardType", "Configuration", "ConfigurationLock", "DeviceConfig",
    "ENVIRONMENT_VARIABLE", "EosCompare", "LIBRARY_FILE_NAMES", "Library", "LibraryNotFoundError",
    "LibraryNotStarted", "LockNotHeld", "LockTimeout", "NETWORK_BOARD_TYPES", "NotFound", "PollTime",
    "Qor488ConfigError", "Qor488ConfigWarning", "Registration", "STATUS_NAMES", "STATUS_TEXTS", "Timeout",
    "Timing", "Transaction", "ValueRefused", "Version", "VersionRange", "WAIT_WITHOUT_LIMIT", "Watcher", "YesNo",
    "__version__", "board_template", "check_version", "configuration_folder", "library_version", "load_library",
    "lock", "set_board_template", "status_text", "transaction", "unwatch", "version", "watch",
]
