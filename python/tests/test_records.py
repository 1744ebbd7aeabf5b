"""The records: the header's layout and names, and str/int access that cannot corrupt them."""
import ctypes

import pytest

from c_probe import run_c
from qor488config import BoardConfig, DeviceConfig

RECORDS = [(BoardConfig, "tBoardConfig", 427), (DeviceConfig, "tDeviceConfig", 23)]


@pytest.mark.parametrize("record, c_type, size", RECORDS)
def test_layout_matches_the_header_field_by_field(record, c_type, size):
    # The program names every Python field: a name the header lacks does not compile.
    lines = [f'printf("size %u\\n", (unsigned)sizeof({c_type}));']
    for name in record.field_names():
        lines.append(f'printf("{name} %u %u\\n", (unsigned)offsetof({c_type}, {name}), '
                     f'(unsigned)sizeof((({c_type}*)0)->{name}));')
    body = "\n    ".join(lines)
    output = run_c(f"#include <stdio.h>\n#include <stddef.h>\n#include \"qor488config.h\"\n"
                   f"int main(void) {{\n    {body}\n    return 0;\n}}\n")
    expected = [f"size {size}"] + [
        f"{name} {getattr(record._layout, name).offset} {getattr(record._layout, name).size}"
        for name in record.field_names()]
    assert ctypes.sizeof(record) == size
    assert output.splitlines() == expected


def test_defaults_of_a_fresh_record_are_zero_and_fields_keep_header_names():
    board = BoardConfig()
    assert bytes(board) == bytes(427)
    for name in ("pad", "tmo", "boardType", "boardName", "url", "cachedFirmwareVersion"):
        assert name in board.field_names()
    assert "deviceName" in DeviceConfig.field_names()


@pytest.mark.parametrize("field, value, stored", [
    ("boardName", "PCI-GPIB", b"PCI-GPIB"),
    ("boardName", "x" * 60, b"x" * 49),                 # cut to leave the terminator
    ("cachedFirmwareVersion", "1.2.3", b"1.2.3"),
    ("cachedFirmwareVersion", "9" * 16, b"9" * 15),
    ("url", "", b""),
    ("boardName", "Gerät", "Gerät".encode()),         # UTF-8 underneath
    ("cachedMacAddress", "ä" * 12, "ä".encode() * 11),  # never half a character
])
def test_text_fields_are_cut_and_terminated_to_fit(field, value, stored):
    board = BoardConfig()
    board.boardName = "z" * 49  # the old text must not show through
    setattr(board, field, value)
    raw = getattr(BoardConfig._layout, field)
    data = bytes(board)[raw.offset:raw.offset + raw.size]
    assert data == stored.ljust(raw.size, b"\0")
    assert getattr(board, field) == stored.decode()


def test_device_name_holds_eight_characters():
    device = DeviceConfig()
    device.deviceName = "MULTIMETER"
    assert device.deviceName == "MULTIMET"
    assert bytes(device)[2:11] == b"MULTIMET\0"


@pytest.mark.parametrize("field, value, error", [
    ("pad", 256, ValueError),
    ("pad", -1, ValueError),
    ("serialNumber", 1 << 32, ValueError),
    ("tmo", "13", TypeError),
    ("boardName", b"bytes", TypeError),
    ("boardName", "a\0b", ValueError),
])
def test_values_that_do_not_fit_are_refused_and_leave_the_record_unchanged(field, value, error):
    board = BoardConfig()
    before = bytes(board)
    with pytest.raises(error, match=field):
        setattr(board, field, value)
    assert bytes(board) == before


def test_copies_are_independent_and_compare_by_value():
    board = BoardConfig()
    board.serialNumber = 0xFFFFFFFF
    copy = board.copy()
    assert copy == board
    copy.pad = 5
    assert board.pad == 0 and copy != board
