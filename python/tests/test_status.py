"""One table of status texts: the package's equals the C header's, and failures raise with it."""
import pytest

import qor488config
from c_probe import run_c
from conftest import ini_section, start_lock_holder


def test_every_text_equals_the_headers_function():
    codes = sorted(qor488config.STATUS_TEXTS) + [12345, -7]
    calls = "\n    ".join(f'printf("%s\\n", qor488config_StatusText({code}));' for code in codes)
    output = run_c(f"#include <stdio.h>\n#include \"qor488config_status.h\"\n"
                   f"int main(void) {{\n    {calls}\n    return 0;\n}}\n")
    assert output.splitlines() == [qor488config.status_text(code) for code in codes]
    assert qor488config.status_text(12345) == "unknown status 12345"


def test_constants_carry_the_header_values():
    assert qor488config.ERROR_NOT_LOCKED == -50102
    assert qor488config.PLATFORM_ERROR_TIMEOUT == -50560
    assert qor488config.STATUS_NAMES[-50150] == "ERROR_GENERAL"


def test_store_calls_without_the_lock_raise_not_locked():
    with qor488config.lock() as cfg:
        pass
    for call in (lambda: cfg.load_board(0), cfg.commit, cfg.boards, lambda: cfg.device(1)):
        with pytest.raises(qor488config.Qor488ConfigError) as caught:
            call()
        assert caught.value.status == qor488config.ERROR_NOT_LOCKED
        assert caught.value.text == "the configuration lock is not held"
        assert "(status -50102)" in str(caught.value)


@pytest.mark.parametrize("action, status", [
    (lambda cfg: cfg.load_board(7), -50150),                     # no [GPIB7]
    (lambda cfg: cfg.device(33), -1),
    (lambda cfg: cfg.device_by_name("nosuch"), -1),
    (lambda cfg: cfg.save_board(1, _board(pad=31)), -1),          # out of range
    (lambda cfg: cfg.save_board(1, _board(timing=0)), -1),
])
def test_failures_raise_with_the_status_and_its_text(action, status):
    with qor488config.lock() as cfg:
        with pytest.raises(qor488config.Qor488ConfigError) as caught:
            action(cfg)
    assert caught.value.status == status
    assert caught.value.text == qor488config.status_text(status)


def _board(**fields):
    with qor488config.lock() as cfg:
        board = cfg.load_board(0)
    for name, value in fields.items():
        setattr(board, name, value)
    return board


def test_arguments_the_library_cannot_take_are_refused_before_it_sees_them(gpib_ini):
    with qor488config.lock() as cfg:
        refused = [
            (ValueError, lambda: cfg.save_board(256, cfg.load_board(0))),  # ctypes would cut it to 0
            (ValueError, lambda: cfg.load_board(-1)),
            (TypeError, lambda: cfg.save_board(0, qor488config.DeviceConfig())),
            (TypeError, lambda: cfg.set_device(1, qor488config.BoardConfig())),
            (ValueError, lambda: qor488config.check_version(1 << 32, 0)),
            (TypeError, lambda: qor488config.watch("not callable")),
            (ValueError, lambda: qor488config.lock(timeout_ms=-1)),
        ]
        for error, call in refused:
            with pytest.raises(error):
                call()
        cfg.commit()
    text = gpib_ini.read_text()
    assert "[GPIB0]" in text and "[GPIB256]" not in text and ini_section(text, "GPIB0")["BoardType"] == "0xFF"


def test_a_lock_held_by_another_process_times_out_with_its_status():
    holder = start_lock_holder()
    try:
        with pytest.raises(qor488config.Qor488ConfigError) as caught:
            with qor488config.lock(timeout_ms=100):
                pass
        assert caught.value.status == qor488config.PLATFORM_ERROR_TIMEOUT
        assert "another process held the configuration lock" in str(caught.value)
        # A failed lock leaves nothing held.
        with pytest.raises(qor488config.Qor488ConfigError) as caught:
            qor488config.Configuration(qor488config.load_library()).load_board(0)
        assert caught.value.status == qor488config.ERROR_NOT_LOCKED
    finally:
        holder.stdin.close()
        assert holder.wait(timeout=30) == 0
