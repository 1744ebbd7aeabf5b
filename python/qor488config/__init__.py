"""qor488config: the configuration of the Qor-488.2 GPIB driver stack, from Python.

A thin ctypes layer over the shared library ``libqor488config.so`` /
``qor488config.dll``::

    import qor488config

    with qor488config.lock(timeout_ms=5000) as cfg:
        board = cfg.load_board(0)
        board.tmo = 11            # 1sec
        cfg.save_board(0, board)
        cfg.commit()

Every failing call raises :class:`Qor488ConfigError` with the library's
status code and its text.
"""
from ._library import ENVIRONMENT_VARIABLE, LIBRARY_FILE_NAMES, Library, load_library
from ._status_texts import *  # noqa: F401,F403 - the status constants
from ._status_texts import STATUS_NAMES, STATUS_TEXTS
from .errors import LibraryNotFoundError, Qor488ConfigError, Qor488ConfigWarning, status_text
from .records import BoardConfig, DeviceConfig
from .session import BOARD_COUNT, WAIT_WITHOUT_LIMIT, Configuration, ConfigurationLock, lock
from .templates import board_template, set_board_template
from .versions import Version, VersionRange, check_version, version
from .notification import Watcher, unwatch, watch

__all__ = [
    "BOARD_COUNT", "BoardConfig", "Configuration", "ConfigurationLock", "DeviceConfig", "ENVIRONMENT_VARIABLE",
    "LIBRARY_FILE_NAMES", "Library", "LibraryNotFoundError", "Qor488ConfigError", "Qor488ConfigWarning",
    "STATUS_NAMES", "STATUS_TEXTS", "Version", "VersionRange", "WAIT_WITHOUT_LIMIT", "Watcher", "board_template",
    "check_version", "load_library", "lock", "set_board_template", "status_text", "unwatch", "version", "watch",
]
