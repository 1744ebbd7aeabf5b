"""Builds the status module from the C status header while building the package.

The header is found beside this folder in the source tree (../include) or,
in an installed copy, already turned into qor488config/_status_texts.py.
QOR488CONFIG_STATUS_HEADER names another header.
"""
import os
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from status_table_generator import write_module  # noqa: E402

GENERATED = Path("qor488config") / "_status_texts.py"


class BuildWithStatusTable(build_py):
    def run(self):
        super().run()
        header = Path(os.environ.get("QOR488CONFIG_STATUS_HEADER", HERE.parent / "include" / "qor488config_status.h"))
        target = Path(self.build_lib) / GENERATED
        if header.is_file():
            write_module(header, target)
        elif (HERE / GENERATED).is_file():
            self.copy_file(str(HERE / GENERATED), str(target))
        else:
            raise SystemExit(f"qor488config_status.h not found at {header}; set QOR488CONFIG_STATUS_HEADER")


setup(cmdclass={"build_py": BuildWithStatusTable})
