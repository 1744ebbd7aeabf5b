"""Writes the package's status module from the C status header.

The texts live once, in ``qor488config_status.h``; this turns its table and
the status constants of the headers into ``qor488config/_status_texts.py``.
Run by the CMake build and by setup.py:

    python3 status_table_generator.py include/qor488config_status.h out.py
"""
from __future__ import annotations

import ast
import re
import sys
from pathlib import Path

_PREFIX = "QOR488CONFIG_"
_STATUS_DEFINE = re.compile(
    r"#define\s+QOR488CONFIG_(SUCCESS|(?:\w+_)?(?:ERROR|WARNING)_\w+)\s+\(?\s*(-?\d+)\s*\)?")
_INCLUDE = re.compile(r'#include\s+"([^"]+)"')
_ROW = re.compile(r'X\(\s*QOR488CONFIG_(\w+)\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)')


def _read_with_includes(header: Path) -> str:
    """The header's text followed by that of the local headers it includes."""
    text = header.read_text(encoding="ascii")
    included = [header.parent / name for name in _INCLUDE.findall(text)]
    return "\n".join([text] + [path.read_text(encoding="ascii") for path in included if path.is_file()])


def status_table(header: Path) -> list[tuple[str, int, str]]:
    """(name without prefix, code, text) for every status constant."""
    source = _read_with_includes(header).replace("\\\n", " ")
    codes = {name: int(value) for name, value in _STATUS_DEFINE.findall(source)}
    texts = {name: ast.literal_eval(literals.strip()) for name, literals in _ROW.findall(source)}
    missing = sorted(set(codes) - set(texts))
    unknown = sorted(set(texts) - set(codes))
    if not codes or missing or unknown:
        raise ValueError(f"{header}: status constants without a text {missing}, texts without a constant {unknown}")
    return sorted(((name, codes[name], texts[name]) for name in codes), key=lambda row: (row[1] < 0, abs(row[1])))


def module_text(header: Path) -> str:
    rows = status_table(header)
    lines = [
        f'"""Status codes of the library and their texts; generated from {header.name}, do not edit."""',
        "",
        "from typing import Dict",
        "",
    ]
    lines += [f"{name} = {code}" for name, code, _ in rows]
    lines += ["", "#: The text of every known status code.", "STATUS_TEXTS: Dict[int, str] = {"]
    lines += [f"    {code}: {text!r}," for _, code, text in rows]
    lines += ["}", "", "#: The constant's name (without the C prefix) of every known status code.",
              "STATUS_NAMES: Dict[int, str] = {"]
    lines += [f"    {code}: {name!r}," for name, code, _ in rows]
    lines += ["}", ""]
    return "\n".join(lines)


def write_module(header: Path, output: Path) -> None:
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(module_text(header), encoding="utf-8")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: status_table_generator.py STATUS_HEADER OUTPUT")
    write_module(Path(sys.argv[1]), Path(sys.argv[2]))
