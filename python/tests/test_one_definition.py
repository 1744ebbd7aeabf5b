"""The package's facts about the library agree with the library's build."""
from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import qor488config


def _header_define(name: str) -> str:
    for folder in os.environ.get("QOR488CONFIG_INCLUDE_DIR", "").split(os.pathsep):
        header = Path(folder) / "qor488config.h"
        if header.is_file():
            found = re.search(rf"^#define {name} (\S+)$", header.read_text(encoding="ascii"), re.M)
            assert found, f"{header} defines no {name}"
            return found.group(1)
    pytest.skip("QOR488CONFIG_INCLUDE_DIR names no qor488config.h")


def test_the_board_count_is_the_headers() -> None:
    assert qor488config.BOARD_COUNT == int(_header_define("QOR488CONFIG_BOARD_COUNT"))


@pytest.mark.skipif(sys.platform == "win32", reason="an ELF library's SONAME")
def test_the_library_is_looked_for_by_the_name_the_build_gave_it() -> None:
    library = os.environ.get("QOR488CONFIG_LIBRARY")
    objdump = shutil.which("objdump")
    if not library or not objdump:
        pytest.skip("needs QOR488CONFIG_LIBRARY and objdump")
    dynamic = subprocess.run([objdump, "-p", library], check=True, capture_output=True, text=True).stdout
    soname = re.search(r"^\s*SONAME\s+(\S+)$", dynamic, re.M)
    assert soname and soname.group(1) in qor488config.LIBRARY_FILE_NAMES
