"""One table of status texts, and failures raised as the exception a script
handles: with the status, its text, the field and the library's detail."""
import os
from pathlib import Path
from typing import Callable, Type

import pytest

import qor488config
from c_probe import run_c
from conftest import ini_section, start_lock_holder
from qor488config import Configuration, LockNotHeld, NotFound, Qor488ConfigError


def test_every_text_equals_the_headers_function() -> None:
    codes = sorted(qor488config.STATUS_TEXTS) + [12345, -7]
    calls = "\n    ".join(f'printf("%s\\n", qor488config_StatusText({code}));' for code in codes)
    output = run_c(f"#include <stdio.h>\n#include \"qor488config_status.h\"\n"
                   f"int main(void) {{\n    {calls}\n    return 0;\n}}\n")
    assert output.splitlines() == [qor488config.status_text(code) for code in codes]
    assert qor488config.status_text(12345) == "unknown status 12345"


def test_constants_carry_the_header_values() -> None:
    assert qor488config.ERROR_NOT_LOCKED == -50102
    assert qor488config.PLATFORM_ERROR_TIMEOUT == -50560
    assert qor488config.STATUS_NAMES[-50150] == "ERROR_GENERAL"


def test_store_calls_without_the_lock_raise_lock_not_held() -> None:
    with qor488config.lock() as cfg:
        pass
    calls: "list[Callable[[], object]]" = [lambda: cfg.load_board(0), cfg.commit, cfg.boards, lambda: cfg.device(1)]
    for call in calls:
        with pytest.raises(LockNotHeld) as caught:
            call()
        assert caught.value.status == -50102
        assert caught.value.text == "the configuration lock is not held"
        # One sentence: the class and .status say the code, the library's detail adds nothing here.
        assert str(caught.value).endswith(": the configuration lock is not held")
        assert str(caught.value).count("not held") == 1 and "status" not in str(caught.value)


@pytest.mark.parametrize("action, kind, status, says", [
    (lambda cfg: cfg.load_board(7), NotFound, -50150, "no board [GPIB7]"),
    (lambda cfg: cfg.load_board(7, backup=True), NotFound, -50150, "[BACKUPGPIB7]"),
    (lambda cfg: cfg.device(33), NotFound, -1, "DEV1..DEV32"),
    (lambda cfg: cfg.device_by_name("NOPE"), NotFound, -1, "no device template named 'NOPE'"),
])
def test_what_is_absent_raises_not_found_naming_it(action: Callable[[Configuration], object],
                                                   kind: Type[Qor488ConfigError], status: int, says: str) -> None:
    with qor488config.lock() as cfg:
        with pytest.raises(kind) as caught:
            action(cfg)
    assert isinstance(caught.value, LookupError)
    assert caught.value.status == status and says in str(caught.value)
    assert caught.value.text == qor488config.status_text(status)


@pytest.mark.parametrize("call", [
    lambda cfg: cfg.device_by_name("DEV1\0junk"),
    lambda cfg: qor488config.board_template("LAB\0SECRET", "lab.ini"),
    lambda cfg: qor488config.board_template("GPIB0", "lab.ini\0.other"),
    lambda cfg: qor488config.set_board_template("LAB\0SECRET", cfg.load_board(0), "lab.ini"),
    lambda cfg: qor488config.check_version(0x1950C062, 0x0F000019, "bench\0"),
])
def test_a_nul_in_a_string_argument_raises_value_error(call: Callable[[Configuration], object],
                                                       tmp_path: Path) -> None:
    os.chdir(tmp_path)
    with qor488config.lock() as cfg:
        with pytest.raises(ValueError, match="null character"):
            call(cfg)
    assert not list(tmp_path.iterdir())  # no file of a cut name


def test_arguments_the_library_cannot_take_are_refused_before_it_sees_them(gpib_ini: Path) -> None:
    with qor488config.lock() as cfg:
        board = cfg.load_board(0)
        refused: "list[tuple[Type[Exception], Callable[[], object]]]" = [
            (ValueError, lambda: cfg.save_board(256, board)),  # ctypes would cut it to 0
            (ValueError, lambda: cfg.load_board(-1)),
            (TypeError, lambda: cfg.save_board(0, qor488config.DeviceConfig())),  # type: ignore[arg-type]
            (TypeError, lambda: cfg.set_device(1, qor488config.BoardConfig())),  # type: ignore[arg-type]
            (ValueError, lambda: qor488config.check_version(1 << 32, 0)),
            (TypeError, lambda: qor488config.watch("not callable")),  # type: ignore[arg-type]
            (ValueError, lambda: qor488config.lock(timeout_ms=-1)),
        ]
        for error, call in refused:
            with pytest.raises(error):
                call()
        cfg.commit()
    text = gpib_ini.read_text()
    assert "[GPIB0]" in text and "[GPIB256]" not in text and ini_section(text, "GPIB0")["BoardType"] == "0xFF"


def test_a_lock_held_by_another_process_times_out_with_lock_timeout() -> None:
    holder = start_lock_holder()
    try:
        with pytest.raises(qor488config.LockTimeout) as caught:
            with qor488config.lock(timeout_ms=100):
                pass
        assert caught.value.status == -50560
        assert "another process held the configuration lock" in str(caught.value)
        # A failed lock leaves nothing held.
        with pytest.raises(LockNotHeld):
            qor488config.Configuration(qor488config.load_library()).load_board(0)
    finally:
        assert holder.stdin is not None
        holder.stdin.close()
        assert holder.wait(timeout=30) == 0


def _remove_folder(folder: Path) -> None:
    for entry in folder.iterdir():
        entry.unlink()
    folder.rmdir()


def _link_gpib_ini(folder: Path) -> None:
    (folder / "elsewhere.ini").write_text("[GPIB0]\n")
    (folder / "gpib.ini").symlink_to(folder / "elsewhere.ini")


@pytest.mark.parametrize("break_it, cause", [
    (_remove_folder, "is missing"),
    (_link_gpib_ini, "is not a regular file"),
])
def test_a_library_that_cannot_load_gpib_ini_raises_library_not_started_with_the_cause(
        config_folder: Path, break_it: Callable[[Path], None], cause: str) -> None:
    break_it(config_folder)
    with pytest.raises(qor488config.LibraryNotStarted) as caught:
        with qor488config.lock():
            pass
    assert caught.value.status == -50150 and cause in caught.value.cause
    assert str(config_folder) in str(caught.value)
