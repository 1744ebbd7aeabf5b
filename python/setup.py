"""Builds the generated modules while building the package.

In the source tree the status texts come from ../include/qor488config_status.h,
the value types from the build's key_table.json (QOR488CONFIG_KEY_TABLE names
it) and ../include/qor488config.h, and the version from ../cmake/version.cmake.
An installed copy (share/qor488config/python) holds them generated already.
QOR488CONFIG_STATUS_HEADER names another status header.
"""
import os
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from key_table_generator import write_module as write_key_table  # noqa: E402
from status_table_generator import write_module as write_status_table  # noqa: E402
from version_definition import read_version, write_module as write_version  # noqa: E402

PACKAGE = Path("qor488config")


def project_version() -> str:
    """The one version of the project, from its definition (cmake/version.cmake)."""
    return read_version().release


class BuildWithGeneratedModules(build_py):
    def run(self):
        super().run()
        target = Path(self.build_lib) / PACKAGE
        header = Path(os.environ.get("QOR488CONFIG_STATUS_HEADER", HERE.parent / "include" / "qor488config_status.h"))
        self._generate("_status_texts.py", header.is_file(), lambda out: write_status_table(header, out),
                       f"qor488config_status.h not found at {header}; set QOR488CONFIG_STATUS_HEADER")
        key_table = os.environ.get("QOR488CONFIG_KEY_TABLE")
        record_header = HERE.parent / "include" / "qor488config.h"
        self._generate("_key_table.py", bool(key_table) and record_header.is_file(),
                       lambda out: write_key_table(Path(key_table), record_header, out),
                       "no key_table.json: build the library (it writes <build>/key_table.json) and set "
                       "QOR488CONFIG_KEY_TABLE to it")
        write_version(target / "_version.py")

    def _generate(self, name, from_sources, write, missing):
        target = Path(self.build_lib) / PACKAGE / name
        if from_sources:
            write(target)
        elif (HERE / PACKAGE / name).is_file():
            self.copy_file(str(HERE / PACKAGE / name), str(target))
        else:
            raise SystemExit(missing)


setup(version=project_version(), cmdclass={"build_py": BuildWithGeneratedModules})
