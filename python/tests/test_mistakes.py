"""Mistakes a script makes are never silent: forgotten work warns where
Python shows it, a dropped lock is given back, another thread is refused,
and every error says its cause in one sentence."""
import gc
import os
import shutil
import threading
from pathlib import Path
from typing import List

import pytest

import qor488config
from conftest import run_python, start_lock_holder


def test_uncommitted_changes_warn_under_default_filters_and_are_logged() -> None:
    # A fresh interpreter with Python's own warning filters, which hide ResourceWarning.
    env = {key: value for key, value in os.environ.items() if key != "PYTHONWARNINGS"}
    seen = run_python("""
        import logging, qor488config
        logging.basicConfig(format="logged: %(message)s")
        with qor488config.lock() as cfg:
            cfg.save_board(0, cfg.new_board())
    """, env=env)
    assert seen.returncode == 0, seen.stdout
    assert "ForgottenWorkWarning: the configuration lock was given back with saved changes" in seen.stdout
    assert "logged: the configuration lock was given back with saved changes" in seen.stdout
    assert issubclass(qor488config.ForgottenWorkWarning, UserWarning)
    assert issubclass(qor488config.ForgottenWorkWarning, qor488config.Qor488ConfigWarning)


def test_a_lock_dropped_while_held_is_given_back_with_a_warning(caplog: pytest.LogCaptureFixture) -> None:
    held = qor488config.lock()
    cfg = held.__enter__()
    cfg.save_board(0, cfg.new_board())
    with pytest.warns(qor488config.ForgottenWorkWarning, match="dropped while held; it was given back"):
        del held, cfg
        gc.collect()
    assert "dropped while held" in caplog.text
    # Another process gets it at once.
    seen = run_python("""
        import qor488config
        with qor488config.lock(timeout_ms=0):
            print("taken")
    """)
    assert seen.stdout.strip() == "taken", seen.stdout


def test_a_store_used_from_a_thread_that_does_not_hold_the_lock_is_refused() -> None:
    failures: List[BaseException] = []

    def use(cfg: qor488config.Configuration) -> None:
        try:
            cfg.load_board(0)
        except BaseException as error:  # noqa: B036 - reported to the main thread
            failures.append(error)

    with qor488config.lock() as cfg:
        cfg.save_board(0, cfg.new_board())
        other = threading.Thread(target=use, args=(cfg,))
        other.start()
        other.join()
        cfg.load_board(0)  # the holder still may
    assert len(failures) == 1 and isinstance(failures[0], qor488config.LockNotHeld)
    assert "another thread of this process" in str(failures[0])


def test_a_lock_timeout_says_who_held_it_in_one_sentence() -> None:
    entered, leave = threading.Event(), threading.Event()

    def hold() -> None:
        with qor488config.lock():
            entered.set()
            leave.wait(30)

    holder = threading.Thread(target=hold)
    holder.start()
    entered.wait(30)
    try:
        with pytest.raises(qor488config.LockTimeout) as by_thread:
            with qor488config.lock(timeout_ms=50):
                pass
    finally:
        leave.set()
        holder.join()
    assert str(by_thread.value) == "lock: another thread of this process held the configuration lock for 50 ms"

    other = start_lock_holder()
    try:
        with pytest.raises(qor488config.LockTimeout) as by_process:
            with qor488config.lock(timeout_ms=50):
                pass
    finally:
        assert other.stdin is not None
        other.stdin.close()
        other.wait(30)
    assert str(by_process.value) == "lock: another process held the configuration lock for 50 ms"
    assert by_process.value.status == qor488config.PLATFORM_ERROR_TIMEOUT


def test_a_refused_value_says_field_and_range_without_a_status() -> None:
    with pytest.raises(qor488config.ValueRefused) as caught:
        qor488config.BoardConfig().pad = 31
    assert str(caught.value) == "pad: 31 is out of range; write 0 to 30"


def test_device_by_name_refuses_what_is_no_text_and_finds_a_name_read_back(gpib_ini: Path) -> None:
    with qor488config.lock() as cfg:
        with pytest.raises(ValueError, match="name: .*lone surrogate") as caught:
            cfg.device_by_name("\ud800")
        assert not isinstance(caught.value, UnicodeError)
        with pytest.raises(qor488config.NotFound):
            cfg.device_by_name("\udcff")  # the byte 0xFF, as a record gives it back


@pytest.mark.parametrize("setting, says", [
    ("/no/such/lib.so", "QOR488CONFIG_LIBRARY names /no/such/lib.so, which does not exist"),
    ("{tmp}/not-a-library.so", "QOR488CONFIG_LIBRARY names {tmp}/not-a-library.so, which is not a library"),
    ("{tmp}", "QOR488CONFIG_LIBRARY names {tmp}, which is a folder"),
])
def test_a_library_setting_that_names_no_library_says_so(tmp_path: Path, setting: str, says: str) -> None:
    (tmp_path / "not-a-library.so").write_text("text\n", encoding="utf-8")
    env = dict(os.environ, QOR488CONFIG_LIBRARY=setting.format(tmp=tmp_path))
    seen = run_python("""
        import qor488config
        try:
            qor488config.load_library()
        except qor488config.Qor488ConfigError as error:
            assert isinstance(error, OSError) and isinstance(error, qor488config.LibraryNotFoundError)
            print(error)
    """, env=env)
    assert says.format(tmp=tmp_path) in seen.stdout, seen.stdout
    assert "set QOR488CONFIG_LIBRARY" not in seen.stdout


def test_a_library_found_nowhere_lists_every_folder_looked_in(tmp_path: Path) -> None:
    copy = tmp_path / "site" / "qor488config"
    shutil.copytree(os.path.dirname(qor488config.__file__), copy, ignore=shutil.ignore_patterns("__pycache__"))
    env = {key: value for key, value in os.environ.items() if key not in ("QOR488CONFIG_LIBRARY", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(tmp_path / "site")
    seen = run_python("""
        import qor488config
        try:
            qor488config.load_library()
        except qor488config.LibraryNotFoundError as error:
            print(error)
            print(error.looked_at)
    """, env=env)
    assert f"not found in {copy}, {copy.parent}" in seen.stdout, seen.stdout
    assert "nor by the system's loader" in seen.stdout and "set QOR488CONFIG_LIBRARY" in seen.stdout
