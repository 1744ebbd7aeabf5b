"""Change notification from Python: another process's commit, a callback that
outlives its name, exceptions logged, and the Watcher's exit."""
import gc
import logging
import threading
import time
from pathlib import Path
from typing import Callable, List

import pytest

import qor488config
from conftest import run_python

# Another process configures board 1 and commits.
COMMIT_ELSEWHERE = """
    import qor488config
    with qor488config.lock() as cfg:
        board = cfg.load_board(0)
        board.boardType = 0x1A
        board.pad = {pad}
        cfg.save_board(1, board)
        cfg.commit()
"""
# The worker settles 1000 ms after a change, then reloads.
ARRIVAL_S = 1.5
MARGIN_S = 3.0


def commit_elsewhere(pad: int = 1) -> None:
    result = run_python(COMMIT_ELSEWHERE.format(pad=pad))
    assert result.returncode == 0, result.stdout


def start_with_default_file() -> None:
    with qor488config.lock():
        pass  # the library has written its default gpib.ini


def test_another_process_change_reaches_the_watcher() -> None:
    start_with_default_file()
    arrived = threading.Event()
    seen: List[int] = []

    def changed() -> None:
        with qor488config.lock() as cfg:  # allowed: no lock of the library is held here
            seen.append(cfg.load_board(1).pad)
        arrived.set()

    with qor488config.Watcher(changed):
        commit_elsewhere(pad=7)
        # The settle time plus a reload; the margin is for a loaded machine.
        assert arrived.wait(ARRIVAL_S + MARGIN_S), "no callback after another process's commit"
    assert seen == [7]


def test_the_callback_outlives_every_reference_of_the_caller() -> None:
    start_with_default_file()
    arrived = threading.Event()

    def register() -> None:
        def changed() -> None:  # only the package keeps this alive
            arrived.set()
        qor488config.watch(changed)

    register()
    gc.collect()
    commit_elsewhere()
    assert arrived.wait(ARRIVAL_S + MARGIN_S)
    qor488config.unwatch()


def test_an_exception_in_the_callback_is_logged_and_watching_goes_on(caplog: pytest.LogCaptureFixture) -> None:
    start_with_default_file()
    calls: List[int] = []
    second = threading.Event()

    def changed() -> None:
        calls.append(1)
        if len(calls) == 1:
            raise RuntimeError("bench script bug")
        second.set()

    with caplog.at_level(logging.ERROR, logger="qor488config"):
        with qor488config.Watcher(changed):
            commit_elsewhere(pad=2)
            deadline = time.monotonic() + ARRIVAL_S + MARGIN_S
            while not calls and time.monotonic() < deadline:
                time.sleep(0.05)
            commit_elsewhere(pad=3)
            assert second.wait(ARRIVAL_S + MARGIN_S), "watching stopped after the exception"
    logged = [r for r in caplog.records if r.name == "qor488config" and r.exc_text]
    assert logged and "bench script bug" in str(logged[0].exc_text)


def test_watching_from_inside_the_callback_is_refused_without_a_hang() -> None:
    start_with_default_file()
    outcome: List[int] = []
    done = threading.Event()

    def changed() -> None:
        try:
            qor488config.unwatch()
        except qor488config.Qor488ConfigError as error:
            outcome.append(error.status)
        done.set()

    with qor488config.Watcher(changed):
        commit_elsewhere()
        assert done.wait(ARRIVAL_S + MARGIN_S)
    assert outcome == [qor488config.ERROR_GENERAL]


def test_leaving_the_watcher_unregisters() -> None:
    start_with_default_file()
    calls: List[int] = []
    with qor488config.Watcher(lambda: calls.append(1)):
        pass
    from qor488config import notification
    assert not notification._registered
    commit_elsewhere()
    time.sleep(ARRIVAL_S + 0.5)
    assert calls == []


def test_nested_watchers_are_removed_each_alone_and_one_failing_stops_no_other() -> None:
    start_with_default_file()
    seen: List[str] = []
    arrived = {name: threading.Event() for name in ("A", "B", "C")}

    def watcher(name: str) -> Callable[[], None]:
        def changed() -> None:
            seen.append(name)
            arrived[name].set()
            if name == "B":
                raise RuntimeError("B fails")
        return changed

    with qor488config.Watcher(watcher("A")):
        with qor488config.Watcher(watcher("B")):
            registration = qor488config.watch(watcher("C"))
            commit_elsewhere(pad=4)
            for name in "ABC":
                assert arrived[name].wait(ARRIVAL_S + MARGIN_S), f"{name} was not called"
            registration.remove()
        # Leaving B's block removed B alone: A still hears of the next change.
        for event in arrived.values():
            event.clear()
        seen.clear()
        commit_elsewhere(pad=5)
        assert arrived["A"].wait(ARRIVAL_S + MARGIN_S), "leaving the inner watcher removed the outer one"
        time.sleep(0.3)
        assert seen == ["A"]
    from qor488config import notification
    assert not notification._registered


def test_a_missing_configuration_folder_fails_the_watch_with_its_status(config_folder: Path) -> None:
    start_with_default_file()
    for entry in config_folder.iterdir():
        entry.unlink()
    config_folder.rmdir()
    with pytest.raises(qor488config.Qor488ConfigError) as caught:
        qor488config.watch(lambda: None)
    assert caught.value.status == qor488config.ERROR_GENERAL
    qor488config.unwatch()
