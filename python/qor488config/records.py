"""The two records that cross the library boundary, and the rules by which a
record reads back as it was stored.

``BoardConfig`` and ``DeviceConfig`` have the header's layout and field
names (generated from the library's key tables, with their value types).
:func:`board_problem` applies the rules the tool's ``set`` applies, before
the library sees the record.
"""
from __future__ import annotations

from typing import Optional, Tuple, Union

from ._fields import FieldRule, Record, allowed_values, text_problem
from ._key_table import (BOARD_COUNT, LAST_DEVICE_TEMPLATE, NETWORK_BOARD_TYPES, NO_BOARD_TYPE, BoardConfig,
                         BoardType, DeviceConfig, EosCompare, PollTime, Timeout, Timing, YesNo)
from .errors import ValueRefused

__all__ = ["BOARD_COUNT", "BoardConfig", "BoardType", "DeviceConfig", "EosCompare", "FieldRule", "LAST_DEVICE_TEMPLATE",
           "NETWORK_BOARD_TYPES", "NO_BOARD_TYPE", "PollTime", "Timeout", "Timing", "YesNo", "board_problem",
           "check_record", "is_network_board"]


def is_network_board(record: BoardConfig) -> bool:
    """Whether the board type or the compatible type makes it a network board."""
    return int(record.boardType) in NETWORK_BOARD_TYPES or int(record.compatibleType) in NETWORK_BOARD_TYPES


def _stored_problem(record: Record) -> Optional[Tuple[str, str]]:
    """A field whose value the writer refuses, or whose text a load cuts."""
    raw = bytes(record)
    for rule in type(record)._rules.values():
        if rule.key is None:
            continue
        if rule.text:
            field = raw[rule.offset:rule.offset + rule.size]
            if b"\0" not in field:
                return rule.name, "has no terminating NUL within the record"
            problem = text_problem(rule, field.split(b"\0", 1)[0].decode("utf-8", "surrogateescape"))
        else:
            value = int.from_bytes(raw[rule.offset:rule.offset + rule.size], "little")
            valid = value in rule.values if rule.values is not None else rule.low <= value <= rule.high
            problem = None if valid else f"{value} is out of range; write {allowed_values(rule)}"
        if problem:
            return rule.name, problem
    return None


def board_problem(record: BoardConfig) -> Optional[Tuple[str, str]]:
    """(field, why) when the record would not read back as it is, else None.

    A network board (board or compatible type 0xD0 or 0xD9) needs a url, or
    its section loads as absent; the url and cached fields are read back only
    for network boards, so on any other board they must be empty.
    """
    stored = _stored_problem(record)
    if stored:
        return stored
    network = is_network_board(record)
    types = ", ".join(f"0x{code:02X}" for code in sorted(NETWORK_BOARD_TYPES))
    for rule in BoardConfig._rules.values():
        value = getattr(record, rule.name) if rule.text else ""
        if network and rule.required_for_network and not value:
            return rule.name, (f"a network board (boardType or compatibleType {types}) needs {rule.name} "
                               f"(the {rule.key} key); without it the section loads as absent")
        if not network and rule.network_only and value:
            return rule.name, (f"{rule.name} is read back only for network boards (boardType or compatibleType "
                               f"{types}); empty it or make the board one")
    return None


def check_record(record: Union[BoardConfig, DeviceConfig], operation: str) -> None:
    """Raises :class:`ValueRefused` naming the field when the record would not
    be stored, or not read back, as it is."""
    problem = board_problem(record) if isinstance(record, BoardConfig) else _stored_problem(record)
    if problem:
        raise ValueRefused(problem[0], problem[1], operation=operation)
