"""Where gpib.ini lives: the library's place for it, from its key tables."""
from __future__ import annotations

import os
import sys
from pathlib import Path

from ._key_table import CONFIGURATION_FOLDERS, POSIX_APP_DATA_FOLDER


def configuration_folder() -> Path:
    """``<application data>/Varnholt/Qor-488.2``: ``PROGRAMDATA`` when set and
    not empty, else ``/var/lib`` (Windows: ``C:\\ProgramData``)."""
    base = os.environ.get("PROGRAMDATA") or ("C:\\ProgramData" if sys.platform == "win32" else POSIX_APP_DATA_FOLDER)
    return Path(base).joinpath(*CONFIGURATION_FOLDERS)
