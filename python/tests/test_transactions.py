"""Nested transactions join the outermost one: one commit at its exit, and a
failure anywhere inside gives up the whole transaction."""
from pathlib import Path

import pytest

import qor488config
from conftest import ini_section


def _pad_on_disk(gpib_ini: Path, board: int) -> str:
    return ini_section(gpib_ini.read_text(encoding="utf-8"), f"GPIB{board}").get("PAD", "")


def _save_pad(cfg: qor488config.Configuration, board: int, pad: int) -> None:
    record = cfg.new_board()
    record.pad = pad
    cfg.save_board(board, record)


def _committed(gpib_ini: Path) -> Path:
    """Boards 0 and 1 committed with PAD 1 (in the test's own process)."""
    with qor488config.transaction() as cfg:
        _save_pad(cfg, 0, 1)
        _save_pad(cfg, 1, 1)
    assert _pad_on_disk(gpib_ini, 0) == _pad_on_disk(gpib_ini, 1) == "1"
    return gpib_ini


def test_the_inner_exit_commits_nothing_and_the_outermost_commits_all(gpib_ini: Path) -> None:
    committed = _committed(gpib_ini)
    with qor488config.transaction() as outer:
        _save_pad(outer, 0, 5)
        with qor488config.transaction() as inner:
            _save_pad(inner, 1, 6)
        assert _pad_on_disk(committed, 1) == "1"  # not yet
    assert (_pad_on_disk(committed, 0), _pad_on_disk(committed, 1)) == ("5", "6")


def test_an_outer_block_that_raises_after_the_inner_exit_leaves_the_file_as_it_was(gpib_ini: Path) -> None:
    committed = _committed(gpib_ini)
    with pytest.raises(KeyError):
        with qor488config.transaction() as outer:
            _save_pad(outer, 0, 5)
            with qor488config.transaction() as inner:
                _save_pad(inner, 1, 6)
            raise KeyError("late")
    assert (_pad_on_disk(committed, 0), _pad_on_disk(committed, 1)) == ("1", "1")
    with qor488config.lock() as cfg:  # the next lock reads the file, not the dropped changes
        assert (cfg.load_board(0).pad, cfg.load_board(1).pad) == (1, 1)


def test_an_inner_failure_caught_inside_the_outer_aborts_the_whole_transaction(gpib_ini: Path) -> None:
    committed = _committed(gpib_ini)
    with pytest.raises(qor488config.TransactionAborted, match="ZeroDivisionError") as caught:
        with qor488config.transaction() as outer:
            _save_pad(outer, 0, 5)
            try:
                with qor488config.transaction() as inner:
                    _save_pad(inner, 1, 6)
                    1 / 0
            except ZeroDivisionError:
                pass
            with pytest.raises(qor488config.TransactionAborted):
                outer.commit()  # nor can the outer block commit the partial changes itself
    assert isinstance(caught.value, qor488config.Qor488ConfigError)
    assert (_pad_on_disk(committed, 0), _pad_on_disk(committed, 1)) == ("1", "1")
    # The lock was given back, and a new transaction starts afresh.
    with qor488config.transaction(timeout_ms=0) as cfg:
        _save_pad(cfg, 1, 7)
    assert _pad_on_disk(committed, 1) == "7"


def test_a_transaction_inside_a_plain_lock_commits_at_its_own_exit(gpib_ini: Path) -> None:
    committed = _committed(gpib_ini)
    with qor488config.lock() as cfg:
        with qor488config.transaction() as inner:
            _save_pad(inner, 0, 4)
        assert _pad_on_disk(committed, 0) == "4"
        with pytest.raises(RuntimeError):
            with qor488config.transaction() as failing:
                _save_pad(failing, 1, 9)
                raise RuntimeError("no")
        # Its partial change is still in memory: nothing may commit it.
        with pytest.raises(qor488config.TransactionAborted):
            cfg.commit()
    assert (_pad_on_disk(committed, 0), _pad_on_disk(committed, 1)) == ("4", "1")


def test_a_transaction_dropped_while_held_commits_nothing_and_the_next_starts_afresh(gpib_ini: Path) -> None:
    committed = _committed(gpib_ini)
    dropped = qor488config.transaction()
    cfg = dropped.__enter__()
    _save_pad(cfg, 0, 5)
    with pytest.warns(qor488config.ForgottenWorkWarning, match="dropped while held"):
        del dropped, cfg
    assert _pad_on_disk(committed, 0) == "1"
    with qor488config.transaction() as fresh:  # outermost again: it commits at its exit
        _save_pad(fresh, 1, 8)
    assert (_pad_on_disk(committed, 0), _pad_on_disk(committed, 1)) == ("1", "8")
