"""Compiles and runs a small C program against the installed or source headers."""
from __future__ import annotations

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest


def include_options() -> list[str]:
    """-I for each folder of QOR488CONFIG_INCLUDE_DIR (a search path: the
    headers and the build's generated version header), else the source tree's."""
    configured = os.environ.get("QOR488CONFIG_INCLUDE_DIR")
    folders = configured.split(os.pathsep) if configured else [str(Path(__file__).resolve().parents[2] / "include")]
    return [option for folder in folders for option in ("-I", folder)]


def run_c(source: str) -> str:
    """The standard output of ``source`` compiled with the C compiler."""
    compiler = shutil.which(os.environ.get("CC", "cc"))
    if not compiler:
        pytest.skip("no C compiler to compile the header with")
    with tempfile.TemporaryDirectory() as folder:
        program = Path(folder) / "probe"
        (Path(folder) / "probe.c").write_text(source)
        subprocess.run([compiler, "-std=c99", "-Wall", "-Werror", *include_options(), "-o", str(program),
                        str(Path(folder) / "probe.c")], check=True)
        return subprocess.run([str(program)], check=True, stdout=subprocess.PIPE, text=True).stdout
