"""Lock, load, save, commit and unlock, checked against the bytes of gpib.ini."""
import os
import shutil
import signal
import threading
import warnings
from pathlib import Path

import pytest

import qor488config
from conftest import ini_section, run_python, start_lock_holder


def test_round_trip_reaches_the_file_and_another_process(gpib_ini: Path) -> None:
    with qor488config.lock(timeout_ms=5000) as cfg:
        board = cfg.load_board(0)
        board.boardType = 0x1A
        board.boardName = "PCI-GPIB"
        board.pad = 3
        board.tmo = qor488config.Timeout.T1s
        cfg.save_board(2, board)  # both sections
        board.pad = 4
        cfg.save_board(3, board, both=False)
        cfg.commit()
    text = gpib_ini.read_bytes().decode("ascii")
    for section in ("GPIB2", "BACKUPGPIB2"):
        keys = ini_section(text, section)
        assert (keys["BoardType"], keys["BoardName"], keys["PAD"], keys["TMO"]) == ("0x1A", "PCI-GPIB", "3", "1sec")
    assert ini_section(text, "GPIB3")["PAD"] == "4"
    assert ini_section(text, "BACKUPGPIB3")["PAD"] == "0"
    assert "\r\n" in text  # the library's own writer, not Python's
    seen = run_python("""
        import qor488config
        with qor488config.lock() as cfg:
            print(sorted(b.boardIndex for b in cfg.boards()), cfg.load_board(2).boardName, cfg.configured())
    """)
    assert seen.stdout.strip() == "[2, 3] PCI-GPIB [2, 3]", seen.stdout


def test_changes_without_commit_are_dropped_at_the_next_lock_with_a_warning(gpib_ini: Path) -> None:
    with pytest.warns(qor488config.ForgottenWorkWarning, match="not committed"):
        with qor488config.lock() as cfg:
            board = cfg.load_board(1)
            board.boardType = 0x1A
            cfg.save_board(1, board)
            with qor488config.lock() as inner:  # only the outermost exit warns
                inner.load_board(1)
            assert cfg.load_board(1).boardType == 0x1A
            before = gpib_ini.read_bytes()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with qor488config.lock() as cfg:
            assert cfg.load_board(1).boardType == qor488config.BoardType.NONE
    assert gpib_ini.read_bytes() == before


def test_a_transaction_commits_on_success_and_drops_on_an_exception(gpib_ini: Path) -> None:
    with qor488config.transaction() as cfg:
        board = cfg.load_board(1)
        board.pad = 7
        cfg.save_board(1, board)
    assert ini_section(gpib_ini.read_text(), "GPIB1")["PAD"] == "7"
    committed = gpib_ini.read_bytes()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(KeyError):
            with qor488config.transaction() as cfg:
                board.pad = 9
                cfg.save_board(1, board)
                raise KeyError("bench script bug")
    assert gpib_ini.read_bytes() == committed
    with qor488config.lock() as cfg:
        assert cfg.load_board(1).pad == 7


def test_a_transaction_that_cannot_commit_raises_and_gives_the_lock_back(config_folder: Path) -> None:
    with pytest.raises(qor488config.Qor488ConfigError):
        with qor488config.transaction() as cfg:
            board = cfg.load_board(1)
            cfg.save_board(1, board)
            # A folder where gpib.ini was: the move into place fails.
            (config_folder / "gpib.ini").rename(config_folder / "saved.ini")
            (config_folder / "gpib.ini").mkdir()
    with pytest.raises(qor488config.LockNotHeld):
        cfg.load_board(1)


def test_locks_nest_and_the_store_closes_after_the_last_exit() -> None:
    with qor488config.lock() as outer:
        with qor488config.lock(timeout_ms=0) as inner:
            inner.load_board(0)
        outer.load_board(0)
    with pytest.raises(qor488config.LockNotHeld):
        outer.load_board(0)


def test_new_board_remove_board_and_boards(gpib_ini: Path) -> None:
    with qor488config.lock() as cfg:
        assert cfg.boards() == []
        proposal = cfg.new_board()
        assert proposal.boardIndex == 0 and proposal.boardType == 0xFF
        proposal.boardType = 0x1A
        cfg.save_board(0, proposal)
        assert cfg.new_board().boardIndex == 1
        assert [b.boardIndex for b in cfg.boards()] == [0]
        cfg.remove_board(0)
        cfg.commit()
        assert cfg.boards() == []
    assert ini_section(gpib_ini.read_text(), "BACKUPGPIB0")["BoardType"] == "0xFF"


def test_board_numbers_above_99_name_sections_only_load_save_and_remove_reach(gpib_ini: Path) -> None:
    with qor488config.lock() as cfg:
        board = cfg.load_board(0)
        board.boardType = 0x1A
        cfg.save_board(150, board)
        cfg.commit()
        assert cfg.load_board(150).boardIndex == 150
        assert cfg.boards() == [] and cfg.configured() == []
        assert cfg.new_board().boardIndex == 0
    assert ini_section(gpib_ini.read_text(), "GPIB150")["BoardType"] == "0x1A"


def test_device_templates_by_number_and_name(gpib_ini: Path) -> None:
    with qor488config.lock() as cfg:
        device = cfg.device_by_name("dev5")  # any case finds the upper-case name
        assert (device.deviceIndex, device.deviceName, device.pad) == (5, "DEV5", 5)
        device.deviceName = "scope"
        device.pad = 9
        cfg.set_device(5, device)
        assert cfg.device(5).deviceName == "scope"
        cfg.commit()
    assert ini_section(gpib_ini.read_text(), "DEV5")["DeviceName"] == "scope"
    assert ini_section(gpib_ini.read_text(), "DEV5")["PAD"] == "9"


def test_board_templates_in_a_file_of_ones_own(tmp_path: Path) -> None:
    path = tmp_path / "templates.ini"
    template = qor488config.board_template("gpib1", path)  # a missing file gets the default contents
    assert path.stat().st_size == 7161 and template.boardIndex == 1
    template.boardName = "Bench 3"
    qor488config.set_board_template("bench", template, path)
    assert ini_section(path.read_text(), "BENCH")["BoardName"] == "Bench 3"
    assert qor488config.board_template("Bench", path).boardName == "Bench 3"
    before = path.read_bytes()
    template.boardType = qor488config.BoardType.VANTREL_71  # a network board without url
    with pytest.raises(qor488config.ValueRefused) as caught:
        qor488config.set_board_template("bench", template, path)
    assert caught.value.field == "url" and path.read_bytes() == before


def test_version_and_its_check(capfd: pytest.CaptureFixture[str], caplog: pytest.LogCaptureFixture) -> None:
    current, oldest = qor488config.version()
    assert (current, oldest) == (0x1950C062, 0x0F000019)
    assert (str(current), current.major, current.minor) == ("25.5.0f98", 25, 5)
    qor488config.check_version(current, oldest)
    with pytest.raises(qor488config.Qor488ConfigError) as caught:
        qor488config.check_version(qor488config.Version.of(30), qor488config.Version.of(26), "bench-script")
    assert caught.value.status == qor488config.PLATFORM_ERROR_VERSION_OLD
    line = "Component 'bench-script' desires the range 26.0.0f0 - 30.0.0f0"
    if qor488config.load_library().has_diagnostics:
        assert line in caplog.text and line not in capfd.readouterr().err
    else:
        assert line in capfd.readouterr().err
    assert (qor488config.__version__, qor488config.library_version()) == ("25.5.0", "25.5.0f98")


def test_the_library_is_found_by_path_then_environment_then_beside_the_package(tmp_path: Path) -> None:
    built = os.environ["QOR488CONFIG_LIBRARY"]
    copy = tmp_path / "site" / "qor488config"
    shutil.copytree(os.path.dirname(qor488config.__file__), copy, ignore=shutil.ignore_patterns("__pycache__"))
    beside = copy / "libqor488config.so"
    beside.symlink_to(built)
    env = {key: value for key, value in os.environ.items() if key != "QOR488CONFIG_LIBRARY"}
    env["PYTHONPATH"] = str(tmp_path / "site")
    probe = """
        import sys, qor488config
        try:
            print(qor488config.load_library(*sys.argv[1:]).path)
        except qor488config.LibraryNotFoundError as error:
            print("not found:", error)
    """
    cases = [
        ({}, [], str(beside)),                                        # beside the package
        ({"QOR488CONFIG_LIBRARY": "/no/such/env.so"}, [], "not found:"),  # the environment before it
        ({"QOR488CONFIG_LIBRARY": "/no/such/env.so"}, [built], built),    # an explicit path before that
    ]
    for extra, arguments, expected in cases:
        seen = run_python(probe.replace("sys.argv[1:]", repr(arguments)), env=dict(env, **extra))
        assert seen.stdout.strip().startswith(expected), (extra, arguments, seen.stdout)
        if expected == "not found:":
            assert "/no/such/env.so" in seen.stdout and "QOR488CONFIG_LIBRARY" in seen.stdout


def test_a_holder_that_died_leaves_the_lock_to_the_next_without_a_warning(recwarn: pytest.WarningsRecorder) -> None:
    holder = start_lock_holder()
    assert holder.stdout is not None
    holder.send_signal(signal.SIGKILL)
    holder.wait(timeout=30)
    with qor488config.lock(timeout_ms=20000) as cfg:
        cfg.load_board(0)
    assert not [w for w in recwarn if issubclass(w.category, qor488config.Qor488ConfigWarning)]


def test_an_unlock_from_another_thread_gives_nothing_back() -> None:
    library = qor488config.load_library()
    with qor488config.lock() as cfg:
        stray = threading.Thread(target=library.qor488config_UnlockQor488Config)
        stray.start()
        stray.join()
        cfg.load_board(0)  # still held
    with pytest.raises(qor488config.LockNotHeld):
        cfg.load_board(0)


def test_every_public_name_is_there_when_first_used() -> None:
    # Each is imported on first use: a name the index lists but cannot give is found here, not in a script.
    for name in qor488config.__all__:
        assert getattr(qor488config, name) is not None, name
    assert set(qor488config.__all__) <= set(dir(qor488config))
    assert qor488config.ERROR_NOT_LOCKED == -50102  # the status constants too
