"""Where gpib.ini lives, and why the library could not start or load it, found
by looking at the folder and the file as the library would open them."""
from __future__ import annotations

import errno
import os
import stat
import sys
from pathlib import Path
from typing import Optional


def configuration_folder() -> Path:
    """``<application data>/Varnholt/Qor-488.2``: ``PROGRAMDATA`` when set and
    not empty, else ``/var/lib`` (Windows: ``C:\\ProgramData``)."""
    base = os.environ.get("PROGRAMDATA") or ("C:\\ProgramData" if sys.platform == "win32" else "/var/lib")
    return Path(base) / "Varnholt" / "Qor-488.2"


def start_failure_cause() -> Optional[str]:
    """Why the library could not start or load gpib.ini, in words; None when
    the folder and the file look usable."""
    folder = configuration_folder()
    try:
        folder_mode = os.lstat(folder).st_mode
    except FileNotFoundError:
        return f"the configuration folder {folder} is missing; 'qor488cfg init' creates it"
    except OSError as error:
        return f"the configuration folder {folder} cannot be examined ({error.strerror})"
    if not stat.S_ISDIR(folder_mode):
        return f"the configuration folder {folder} is not a folder"
    path = folder / "gpib.ini"
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return None
    except OSError as error:
        return f"{path} cannot be examined ({error.strerror})"
    if not stat.S_ISREG(mode):
        return f"{path} is not a regular file"
    # Opened as the library opens it: never through a link, never blocking.
    flags = os.O_RDONLY | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_NONBLOCK", 0)
    try:
        os.close(os.open(path, flags))
    except OSError as error:
        reason = error.strerror or errno.errorcode.get(error.errno or 0, "")
        return f"{path} is unreadable ({reason})"
    return None
