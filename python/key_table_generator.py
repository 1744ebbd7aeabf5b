"""Writes the package's value types and records from key_table.json.

The build writes ``key_table.json`` from the library's own key tables (the
records' layouts, keys, text forms and ranges, defaults and the hardware
table); this turns it, with the field comments of ``qor488config.h``, into
``qor488config/_key_table.py``. Run by the CMake build and by setup.py:

    python3 key_table_generator.py key_table.json include/qor488config.h out.py
"""
from __future__ import annotations

import json
import re
import sys
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

# The forms whose values are names, and the enum of each.
_ENUMS = {
    "YesNo": ("YesNo", "A yes/no key."),
    "EosCompare": ("EosCompare", "How many bits of the end-of-string byte are compared."),
    "TimeCode": ("Timeout", "A time code (tmo, sPollTime); 0 is no time limit."),
    "ParallelPollTime": ("PollTime", "A parallel-poll time code; 0 is the board's default."),
    "Timing": ("Timing", "The bus timing (T1 delay)."),
}
_FIELD = re.compile(r"^\s*(?:uint8_t|uint32_t|char)\s+(\w+)(?:\[\d+\])?;\s*(?:/\*(.*?)\*/)?")


def member_name(text: str) -> str:
    """``3sec`` -> ``T3s``, ``None`` -> ``TNONE``, ``8-bit`` -> ``BITS8``, ``Yes`` -> ``YES``."""
    match = re.fullmatch(r"(\d+)(u|m|n)?sec", text)
    if match:
        return f"T{match.group(1)}{match.group(2) or ''}s"
    match = re.fullmatch(r"(\d+)-bit", text)
    if match:
        return f"BITS{match.group(1)}"
    if text == "None":
        return "TNONE"
    return re.sub(r"\W+", "_", text).strip("_").upper()


def board_type_name(display: str) -> str:
    return re.sub(r"\W+", "_", re.sub(r"^Qor ", "", display)).strip("_").upper()


def field_comments(header: Path, c_type: str) -> Dict[str, str]:
    """The header's comment of every field of ``c_type``: on its line or the block before it."""
    text = header.read_text(encoding="ascii")
    body = re.search(r"typedef struct " + c_type + r" \{(.*?)\} " + c_type + ";", text, re.S)
    comments: Dict[str, str] = {}
    pending: List[str] = []
    for line in (body.group(1) if body else "").splitlines():
        field = _FIELD.match(line)
        if field:
            said = field.group(2) or " ".join(pending)
            comments[field.group(1)] = " ".join(said.split()).strip(" *")
            pending = []
        else:
            pending.append(line.strip().lstrip("/*").rstrip("*/").strip())
    return comments


def _enum_of(field: Dict[str, Any]) -> Optional[str]:
    if field.get("board_type"):
        return "BoardType"
    if field.get("form") in _ENUMS:
        return _ENUMS[field["form"]][0]
    return None


def _doc(field: Dict[str, Any], comment: str) -> str:
    parts = [(comment[0].upper() + comment[1:]).rstrip(".") + "." if comment else ""]
    if "key" in field:
        parts.append(f"Stored as {field['key']}")
        parts.append(f"default {field['default_text']!r}")
    else:
        parts.append("Not stored in gpib.ini")
    return (parts[0] + " " + "; ".join(parts[1:]) + ".").strip()


def _rule(field: Dict[str, Any], doc: str) -> str:
    arguments = [repr(field["name"]), str(field["offset"]), str(field["size"]), str(field["type"] == "text")]
    if "key" in field:
        arguments.append(f"key={field['key']!r}")
        if field["type"] == "text":
            arguments.append(f"limit={field['limit']}")
            if field.get("network_only"):
                arguments.append("network_only=True")
            if field.get("required_for_network"):
                arguments.append("required_for_network=True")
        else:
            arguments.append(f"form={field['form']!r}")
            if field.get("values") is not None:
                arguments.append("values={" + ", ".join(f"{code}: {text!r}" for code, text in field["values"]) + "}")
            else:
                arguments += [f"low={field['range'][0]}", f"high={field['range'][1]}"]
    arguments.append(f"doc={doc!r}")
    return "FieldRule(" + ", ".join(arguments) + ")"


def _enum_class(name: str, doc: str, members: List[Tuple[str, int]], texts: Dict[int, str]) -> List[str]:
    lines = ["", "", "@_texts(" + repr(texts) + ")", f"class {name}(TextEnum):", f'    """{doc}"""', ""]
    lines += [f"    {member} = {code}" for member, code in members]
    return lines


def version_symbols(header: Path) -> Dict[str, str]:
    """The header's names of the version exports by short name:
    ``QOR488CONFIG_EXPORT_GET_CURRENT_VERSION`` -> ``getCurrentVersion``."""
    found = re.findall(r'^#define QOR488CONFIG_EXPORT_(\w+) "([^"]+)"$', header.read_text(encoding="ascii"), re.M)
    if not found:
        raise ValueError(f"{header}: no QOR488CONFIG_EXPORT_ names")
    symbols = {}
    for macro, symbol in found:
        first, *rest = macro.lower().split("_")
        symbols[first + "".join(word.capitalize() for word in rest)] = symbol
    return symbols


def module_text(table: Dict[str, Any], header: Path) -> str:
    records = table["records"]
    lines = [
        '"""Value types and records; generated from key_table.json and qor488config.h, do not edit."""',
        "from __future__ import annotations",
        "",
        "from typing import Callable, FrozenSet, Mapping, Tuple, Type, TypeVar",
        "",
        "from ._fields import FieldRule, Record, TextEnum, TextField, UnsignedField, layout",
        "",
        '_E = TypeVar("_E", bound=TextEnum)',
        "",
        "",
        "def _texts(texts: Mapping[int, str]) -> Callable[[Type[_E]], Type[_E]]:",
        "    return lambda cls: cls._with_texts(texts)",
    ]
    # Each named form's texts, from the first field that has the form.
    done = set()
    for record in records.values():
        for field in record["fields"]:
            form = field.get("form")
            if form in _ENUMS and form not in done and field.get("values"):
                done.add(form)
                name, doc = _ENUMS[form]
                texts = {code: text for code, text in field["values"]}
                lines += _enum_class(name, doc, [(member_name(text), code) for code, text in texts.items()], texts)
    missing = set(_ENUMS) - done
    if missing:
        raise ValueError(f"key_table.json has no field of the forms {sorted(missing)}")
    boards: List[Tuple[str, int]] = [("NONE", table["no_board_type"])]
    labels: Dict[int, List[str]] = {table["no_board_type"]: ["no board"]}
    for row in table["hardware"]:
        member = board_type_name(row["name"])
        if member not in (name for name, _ in boards):
            boards.append((member, row["board_type"]))
        if row["name"] not in labels.setdefault(row["board_type"], []):
            labels[row["board_type"]].append(row["name"])
    hex_texts = {code: f"0x{code:02X}" for _, code in boards}
    lines += _enum_class("BoardType", "The board types of the hardware table (0xFF: no board); str() gives the "
                                      "file's text, .label the hardware's names.", boards, hex_texts)
    lines += ["", "    @property", "    def label(self) -> str:",
              '        """The names of the hardware of this type."""',
              "        return _BOARD_LABELS[int(self)]", "",
              "", "_BOARD_LABELS = {" + ", ".join(f"{code}: {', '.join(names)!r}" for code, names in labels.items())
              + "}",
              "#: Board types that make a board a network board (here or as compatibleType).",
              "NETWORK_BOARD_TYPES: FrozenSet[int] = frozenset(" + repr(set(table["network_board_types"])) + ")",
              f"NO_BOARD_TYPE = {table['no_board_type']}",
              f"LAST_DEVICE_TEMPLATE = {table['last_device_template']}",
              "#: The boards [GPIB0] up to [GPIB<BOARD_COUNT - 1>] that the board lists cover.",
              f"BOARD_COUNT = {table['last_board'] + 1}",
              "#: The folders below the application-data folder that hold the configuration file.",
              f"CONFIGURATION_FOLDERS: Tuple[str, ...] = {tuple(table['configuration_folders'])!r}",
              "#: Linux's application-data folder when PROGRAMDATA names none.",
              f"POSIX_APP_DATA_FOLDER = {table['posix_app_data_folder']!r}",
              "#: The version functions' exported names (their C++ names) by short name.",
              "VERSION_SYMBOLS: Mapping[str, str] = {"]
    lines += [f"    {name!r}: {symbol!r}," for name, symbol in version_symbols(header).items()]
    lines += ["}"]
    for kind, class_name, summary in (
            ("board", "BoardConfig", "One board configuration, [GPIBn] or [BACKUPGPIBn] (tBoardConfig)."),
            ("device", "DeviceConfig", "One device template, [DEVn] (tDeviceConfig).")):
        record = records[kind]
        comments = field_comments(header, record["c_type"])
        rules = [(field, _rule(field, _doc(field, comments.get(field["name"], ""))))
                 for field in record["fields"]]
        const = f"_{kind.upper()}_RULES"
        lines += ["", "", f"{const} = ("]
        lines += [f"    {rule}," for _, rule in rules]
        lines += [")", "", "", f"class {class_name}(Record):",
                  f'    """{summary}', "",
                  "    Fields take their enum, its text form or the number and read back as the enum",
                  "    where one exists; a new record holds the library's defaults.", '    """', "",
                  "    __slots__ = ()",
                  f"    _layout = layout('{record['c_type']}', {const})",
                  f"    _rules = {{rule.name: rule for rule in {const}}}",
                  f"    _default = bytes.fromhex({record['default']!r})", ""]
        for index, (field, _) in enumerate(rules):
            if field["type"] == "text":
                lines.append(f"    {field['name']} = TextField({const}[{index}])")
            else:
                kind_name = _enum_of(field) or "int"
                lines.append(f"    {field['name']}: UnsignedField[{kind_name}] = UnsignedField({const}[{index}], "
                             f"{kind_name})")
    return "\n".join(lines) + "\n"


def write_module(key_table: Path, header: Path, output: Path) -> None:
    table = json.loads(key_table.read_text(encoding="utf-8"))
    if table.get("format") != 1:
        raise ValueError(f"{key_table}: format {table.get('format')!r}, this generator reads format 1")
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(module_text(table, header), encoding="utf-8")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: key_table_generator.py KEY_TABLE_JSON HEADER OUTPUT")
    write_module(Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3]))
