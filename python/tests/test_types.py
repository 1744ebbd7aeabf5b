"""The type hints catch what the fields refuse at run time: mypy --strict
passes a script that uses the fields as meant and flags one that puts an
enum where another is meant."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

_SCRIPT = """\
from qor488config import BoardConfig, DeviceConfig, Timeout, YesNo
board = BoardConfig(tmo=Timeout.T3s, pad=1)
board.tmo = Timeout.T3s
board.tmo = "3sec"
board.tmo = 12
board.tmo = board.tmo
board.eot = YesNo.NO
device = DeviceConfig()
device.sPollTime = board.tmo
print(int(board.tmo) + 1, board.pad + 1)
"""
_MISTAKES = {
    "board.tmo = YesNo.YES": "Incompatible types in assignment",
    "board.eot = Timeout.T3s": "Incompatible types in assignment",
}


def _mypy(tmp_path: Path, text: str) -> "subprocess.CompletedProcess[str]":
    script = tmp_path / "script.py"
    script.write_text(text, encoding="utf-8")
    env = dict(os.environ, MYPYPATH=os.environ.get("PYTHONPATH", ""))
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir",
                           str(tmp_path / "cache"), str(script)], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=240)


def test_mypy_passes_the_fields_used_as_meant_and_flags_another_enum(tmp_path: Path) -> None:
    pytest.importorskip("mypy")
    fine = _mypy(tmp_path, _SCRIPT)
    assert fine.returncode == 0, fine.stdout
    for mistake, says in _MISTAKES.items():
        shutil.rmtree(tmp_path / "cache", ignore_errors=True)
        flagged = _mypy(tmp_path, _SCRIPT + mistake + "\n")
        assert flagged.returncode == 1 and says in flagged.stdout and "script.py:11" in flagged.stdout, \
            (mistake, flagged.stdout)
