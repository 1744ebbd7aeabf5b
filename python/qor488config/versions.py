"""The library's version range and the check of a component's range."""
from __future__ import annotations

import ctypes
from typing import NamedTuple, Optional, Union

from ._library import load_library
from .session import check_status, text_argument

_PHASES = "dabf"  # development, alpha, beta, final


class Version(int):
    """A packed version: major (8 bits), minor (4), update (4), phase, build (8 each)."""

    @classmethod
    def of(cls, major: int, minor: int = 0, update: int = 0, phase: str = "f", build: int = 0) -> "Version":
        if not (0 <= major <= 255 and 0 <= minor <= 15 and 0 <= update <= 15 and 0 <= build <= 255
                and len(phase) == 1 and phase in _PHASES):
            raise ValueError(f"no such version: {major}.{minor}.{update}{phase}{build}")
        return cls(major << 24 | minor << 20 | update << 16 | _PHASES.index(phase) * 0x40 << 8 | build)

    @property
    def major(self) -> int:
        return self >> 24

    @property
    def minor(self) -> int:
        return (self >> 20) & 0xF

    @property
    def update(self) -> int:
        return (self >> 16) & 0xF

    def __str__(self) -> str:
        """The library's text of the version, e.g. ``25.5.0f98``."""
        text = ctypes.create_string_buffer(16)
        load_library().versionToString(ctypes.byref(ctypes.c_uint32(self)), text)
        return text.value.decode("ascii")

    def __repr__(self) -> str:
        return f"Version(0x{int(self):08X})"


class VersionRange(NamedTuple):
    current: Version
    oldest_compatible: Version


def version() -> VersionRange:
    """The installed library's version and the oldest version it still serves."""
    library = load_library()
    status = ctypes.c_int32(0)
    return VersionRange(Version(library.getCurrentVersion(ctypes.byref(status))),
                        Version(library.getOldestCompatibleVersion(ctypes.byref(status))))


def check_version(newest: Union[int, Version], oldest: Union[int, Version], component: Optional[str] = None) -> None:
    """Raises unless the installed library serves the range ``oldest``..``newest``.

    The library then also writes one diagnostic line naming ``component``
    (to the ``qor488config`` logger).
    """
    for name, value in (("newest", newest), ("oldest", oldest)):
        if not isinstance(value, int) or not 0 <= value <= 0xFFFFFFFF:
            raise ValueError(f"{name} must be a packed 32-bit version, not {value!r}")
    library = load_library()
    component_text = None if component is None else text_argument("component", component)
    # The status comes before the component's name in this export.
    status = ctypes.c_int32(0)
    library.compareVersion(ctypes.byref(ctypes.c_uint32(newest)), ctypes.byref(ctypes.c_uint32(oldest)),
                           ctypes.byref(status), component_text)
    check_status(library, status.value, "compareVersion")


def library_version() -> str:
    """The installed library's version as text, e.g. ``25.5.0f98``."""
    return str(version().current)
