"""The library's version, read from its one definition, cmake/version.cmake.

setup.py and the package's build step take the version from here rather
than writing it again. In the source tree the definition is ../cmake/version.cmake;
the build copies it beside this file, so an installed copy of the package
source reads its own.

    from version_definition import read_version
    read_version().text      # "25.5.0f98"
    read_version().release   # "25.5.0", the form packaging tools want

The package's _version.py is written from it too:

    python3 version_definition.py OUTPUT
"""
from __future__ import annotations

import re
from pathlib import Path
from typing import NamedTuple, Optional

HERE = Path(__file__).resolve().parent
_PHASES = "dabf"  # development, alpha, beta, final


class VersionDefinition(NamedTuple):
    major: int
    minor: int
    update: int
    phase: str
    build: int

    @property
    def release(self) -> str:
        return f"{self.major}.{self.minor}.{self.update}"

    @property
    def text(self) -> str:
        return f"{self.release}{self.phase}{self.build}"


def definition_file() -> Path:
    for candidate in (HERE / "version.cmake", HERE.parent / "cmake" / "version.cmake"):
        if candidate.is_file():
            return candidate
    raise FileNotFoundError(f"version.cmake is neither beside {HERE} nor in {HERE.parent / 'cmake'}")


def read_version(path: Optional[Path] = None) -> VersionDefinition:
    text = Path(path or definition_file()).read_text(encoding="utf-8")
    values = dict(re.findall(r"^\s*set\(\s*(QOR_VERSION\w*)\s+([^\s)]+)\s*\)", text, re.MULTILINE))
    try:
        major, minor, update = (int(part) for part in values["QOR_VERSION"].split("."))
        phase, build = values["QOR_VERSION_PHASE"], int(values["QOR_VERSION_BUILD"])
    except (KeyError, ValueError) as error:
        raise ValueError(f"{path or definition_file()}: no version definition ({error})") from None
    if phase not in _PHASES or len(phase) != 1:
        raise ValueError(f"{path or definition_file()}: release phase {phase!r} is not one of d, a, b, f")
    return VersionDefinition(major, minor, update, phase, build)


def module_text(version: VersionDefinition) -> str:
    """The package's _version.py: its version, and the major version that
    names the library's file on Linux."""
    return ('"""The package\'s version; generated, do not edit."""\n'
            f'__version__ = "{version.release}"\n'
            "#: The library's major version: its file name on Linux ends in it.\n"
            f"LIBRARY_MAJOR_VERSION = {version.major}\n")


def write_module(output: Path, version: Optional[VersionDefinition] = None) -> None:
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(module_text(version or read_version()), encoding="utf-8")


if __name__ == "__main__":
    import sys

    if len(sys.argv) == 2:
        write_module(Path(sys.argv[1]))
    else:
        print(read_version().text)
