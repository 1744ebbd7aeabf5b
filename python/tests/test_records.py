"""The records: the header's layout and names, the library's defaults, typed
values with their text forms, and refusals that name the field."""
import ctypes
from pathlib import Path
from typing import Dict, Optional, Type, Union

import pytest

import qor488config
from c_probe import run_c
from qor488config._fields import Record
from conftest import ini_section
from qor488config import (BoardConfig, BoardType, DeviceConfig, EosCompare, PollTime, Timeout, Timing,
                          ValueRefused, YesNo)

RECORDS = [(BoardConfig, "tBoardConfig", 427), (DeviceConfig, "tDeviceConfig", 23)]


@pytest.mark.parametrize("record, c_type, size", RECORDS)
def test_layout_matches_the_header_field_by_field(record: Type[Record], c_type: str,
                                                  size: int) -> None:
    # The program names every Python field: a name the header lacks does not compile.
    lines = [f'printf("size %u\\n", (unsigned)sizeof({c_type}));']
    for name in record.field_names():
        lines.append(f'printf("{name} %u %u\\n", (unsigned)offsetof({c_type}, {name}), '
                     f'(unsigned)sizeof((({c_type}*)0)->{name}));')
    body = "\n    ".join(lines)
    output = run_c(f"#include <stdio.h>\n#include <stddef.h>\n#include \"qor488config.h\"\n"
                   f"int main(void) {{\n    {body}\n    return 0;\n}}\n")
    expected = [f"size {size}"] + [f"{name} {record.field(name).offset} {record.field(name).size}"
                                   for name in record.field_names()]
    assert len(bytes(record())) == size
    assert output.splitlines() == expected


def test_a_new_record_holds_the_librarys_defaults() -> None:
    with qor488config.lock() as cfg:
        proposal = cfg.new_board()  # a slot without a board: the library's default record
    assert BoardConfig(boardIndex=proposal.boardIndex) == proposal
    board = BoardConfig()
    assert (board.tmo, board.systemController, board.boardType, board.boardName) == \
        (Timeout.T10s, YesNo.YES, BoardType.NONE, "None")
    fresh = DeviceConfig()
    assert (fresh.tmo, fresh.sPollTime, fresh.eot, fresh.deviceName) == (Timeout.T10s, Timeout.T1s, YesNo.YES, "")


@pytest.mark.parametrize("field, value, expected", [
    ("tmo", Timeout.T3s, Timeout.T3s),
    ("tmo", "3sec", Timeout.T3s),
    ("tmo", "3SEC", Timeout.T3s),
    ("tmo", 12, Timeout.T3s),
    ("pPollTime", "Default", PollTime.DEFAULT),
    ("timing", "350nsec", Timing.T350ns),
    ("eosCompare8Bit", "8-bit", EosCompare.BITS8),
    ("sre", "yes", YesNo.YES),
    ("sre", True, YesNo.YES),
    ("boardType", "0xD0", BoardType.VANTREL_70),
    ("boardType", 0x1A, 0x1A),                # a type outside the hardware table stays a number
    ("compatibleType", BoardType.VANTREL_10, BoardType.VANTREL_10),
    ("sad", "None", 0),
    ("sad", 0x60, 0x60),
    ("hsCableLength", "Off", 0),
    ("serialNumber", "0x0000ABCD", 0xABCD),
    ("pad", "30", 30),
])
def test_fields_take_the_enum_its_text_or_the_number(field: str, value: Union[int, str], expected: int) -> None:
    board = BoardConfig()
    setattr(board, field, value)
    seen = getattr(board, field)
    assert seen == expected
    assert type(seen) is type(expected)


def test_enums_carry_the_files_texts() -> None:
    assert (str(Timeout.T3s), f"{Timeout.T1000s}", Timeout("3sec"), Timeout(12)) == \
        ("3sec", "1000sec", Timeout.T3s, Timeout.T3s)
    assert (str(BoardType.VANTREL_40), BoardType("0xd7")) == ("0xD7", BoardType.VANTREL_40)
    assert "Vessor Link 1" in BoardType.VANTREL_10.label
    assert qor488config.NETWORK_BOARD_TYPES == {int(BoardType.VANTREL_70), int(BoardType.VANTREL_71)}
    with pytest.raises(ValueError):
        Timeout("3 seconds")


@pytest.mark.parametrize("field, value, error, says", [
    ("tmo", 18, ValueRefused, "None (0), 10usec (1)"),
    ("tmo", "3secs", ValueRefused, "1000sec (17)"),
    ("pad", 31, ValueRefused, "0 to 30"),
    ("sad", 0x50, ValueRefused, "None (0), 96 to 126"),
    ("timing", 0, ValueRefused, "2usec (1)"),
    ("sre", 2, ValueRefused, "No (0), Yes (1)"),  # written Yes, read back as 1
    ("serialNumber", "0xABCD", ValueRefused, "0 to 4294967295"),
    ("boardName", "B" * 32, ValueRefused, "31 bytes"),
    ("boardName", "Gerät" * 6 + "x", ValueRefused, "31 bytes"),  # 31 characters, 37 bytes
    ("boardName", "a\0b", ValueError, "null"),
    ("tmo", "3sec\0", ValueError, "null"),
    ("tmo", 3.0, TypeError, "tmo"),
    ("tmo", YesNo.YES, TypeError, "takes a Timeout, its text or its number, not YesNo"),  # would be 10usec
    ("tmo", True, TypeError, "not bool"),                                                 # would be 10usec
    ("pad", True, TypeError, "takes an int, not bool"),                                   # would be 1
    ("pad", Timeout.T3s, TypeError, "not Timeout"),
    ("boardType", Timeout.T3s, TypeError, "takes a BoardType"),
    ("boardName", "\ud800", ValueError, "lone surrogate"),
    ("boardName", b"bytes", TypeError, "boardName"),
])
def test_refused_values_name_the_field_and_what_it_takes(field: str, value: object, error: Type[Exception],
                                                         says: str) -> None:
    board = BoardConfig()
    before = bytes(board)
    with pytest.raises(error, match=field) as caught:
        setattr(board, field, value)
    assert says in str(caught.value)
    if isinstance(caught.value, ValueRefused):
        assert caught.value.field == field and caught.value.status == -1
    assert bytes(board) == before


def test_text_fields_keep_what_a_load_reads_back() -> None:
    board = BoardConfig()
    board.boardName = "B" * 31
    board.url = "u" * 255
    device = DeviceConfig()
    device.deviceName = "SCOPE123"
    with pytest.raises(ValueRefused, match="deviceName"):
        device.deviceName = "MULTIMETER"
    assert (board.boardName, device.deviceName) == ("B" * 31, "SCOPE123")


@pytest.mark.parametrize("typo, nearest", [
    ("TMO", "tmo"), ("board_type", "boardType"), ("SC", "systemController"), ("boardname", "boardName"),
    ("bordType", "boardType"),
])
def test_an_unknown_attribute_names_the_nearest_field(typo: str, nearest: str) -> None:
    board = BoardConfig()
    with pytest.raises(AttributeError, match=f"did you mean '{nearest}'"):
        setattr(board, typo, 12)
    with pytest.raises(AttributeError, match=typo):
        getattr(board, typo)
    assert not hasattr(board, "__dict__")


def test_copies_are_independent_and_compare_by_value() -> None:
    board = BoardConfig(serialNumber=0xFFFFFFFF)
    copy = board.copy()
    assert copy == board
    copy.pad = 5
    assert board.pad == 0 and copy != board


@pytest.mark.parametrize("change, field, says", [
    ({"boardType": BoardType.VANTREL_70, "url": ""}, "url", "needs url"),
    ({"compatibleType": BoardType.VANTREL_71}, "url", "needs url"),
    ({"url": "192.0.2.7"}, "url", "read back only for network boards"),
    ({"cachedMacAddress": "00:11:22:33:44:55"}, "cachedMacAddress", "read back only for network boards"),
])
def test_records_that_would_not_read_back_are_refused_before_the_library(
        gpib_ini: Path, change: Dict[str, Union[int, str]], field: str, says: str) -> None:
    with qor488config.lock() as cfg:
        board = cfg.load_board(0)
        for name, value in change.items():
            setattr(board, name, value)
        with pytest.raises(ValueRefused, match=says) as caught:
            cfg.save_board(3, board)
        assert caught.value.field == field and caught.value.operation == "save_board"
        assert cfg.new_board().boardIndex == 0  # nothing was saved
        cfg.commit()


def test_a_network_board_with_url_round_trips(gpib_ini: Path) -> None:
    with qor488config.transaction() as cfg:
        board = cfg.load_board(0)
        board.boardType = BoardType.VANTREL_70
        board.url = "gpib-lan://192.0.2.7"
        board.cachedFirmwareVersion = "1.4"
        cfg.save_board(2, board)
    with qor488config.lock() as cfg:
        back = cfg.load_board(2)
    assert (back.url, back.cachedFirmwareVersion, back.boardType) == ("gpib-lan://192.0.2.7", "1.4",
                                                                      BoardType.VANTREL_70)
    assert ini_section(gpib_ini.read_text(), "GPIB2")["URL"] == "gpib-lan://192.0.2.7"


def _library_round_trip(cfg: qor488config.Configuration, record: BoardConfig) -> Optional[BoardConfig]:
    """What the library stores and loads back for ``record``, bypassing the package's checks; None if refused."""
    library = qor488config.load_library()
    status = ctypes.c_int32(0)
    library.qor488config_SaveBoard(ctypes.byref(record._raw), 0, ctypes.byref(status))
    if status.value != 0:
        return None
    return cfg.load_board(record.boardIndex)


def test_the_key_table_accepts_exactly_what_the_library_stores_and_reads_back() -> None:
    # For every numeric key: the ends of what the package takes round trip
    # through the library, and the values just outside do not.
    with qor488config.lock() as cfg:
        template = cfg.load_board(0)
        for name in BoardConfig.field_names():
            rule = BoardConfig.field(name)
            if rule.key is None or rule.text or rule.values is None:
                continue
            taken = sorted(rule.values)
            for value in {taken[0], taken[-1]}:
                record = template.copy()
                setattr(record, name, value)
                back = _library_round_trip(cfg, record)
                assert back is not None and int(getattr(back, name)) == value, (name, value)
            for value in {taken[0] - 1, taken[-1] + 1} - {-1, 256}:
                raw = bytearray(bytes(template))
                raw[rule.offset] = value
                back = _library_round_trip(cfg, BoardConfig.from_bytes(bytes(raw)))
                assert back is None or int(getattr(back, name)) != value, (name, value)
                with pytest.raises(ValueRefused):
                    setattr(template.copy(), name, value)


def test_repr_shows_enum_names_and_reads_as_python() -> None:
    board = BoardConfig(tmo=Timeout.T3s, boardType=BoardType.VANTREL_70, pad=4, url="http://x")
    shown = repr(board)
    assert "tmo=Timeout.T3s" in shown and "boardType=BoardType.VANTREL_70" in shown
    assert "pad=4" in shown and "url='http://x'" in shown and "reserved" not in shown
    board.boardType = 0x1A  # outside the hardware table: the number stays
    assert "boardType=26" in repr(board)
    assert "deviceName=''" in repr(DeviceConfig())
