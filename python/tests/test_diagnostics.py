"""The library's diagnostic lines reach the qor488config logger, and its
failure detail reaches the exceptions."""
import logging
import os
from pathlib import Path

import pytest

import qor488config
from conftest import run_python


@pytest.fixture
def diagnostics() -> qor488config.Library:
    library = qor488config.load_library()
    if not library.has_diagnostics:
        pytest.skip("this library has no qor488config_SetDiagnosticHandler and qor488config_GetLastFailureText")
    return library


def test_library_lines_go_to_the_logger_not_to_stderr(diagnostics: qor488config.Library,
                                                      caplog: pytest.LogCaptureFixture,
                                                      capfd: pytest.CaptureFixture[str]) -> None:
    with caplog.at_level(logging.INFO, logger="qor488config"):
        with pytest.raises(qor488config.Qor488ConfigError):
            qor488config.check_version(qor488config.Version.of(30), qor488config.Version.of(26), "bench-script")
    assert any("bench-script" in record.getMessage() for record in caplog.records if record.name == "qor488config")
    assert "bench-script" not in capfd.readouterr().err


def test_a_failure_carries_the_librarys_detail(diagnostics: qor488config.Library, config_folder: Path) -> None:
    with qor488config.lock():
        pass
    (config_folder / "gpib.ini").unlink()
    (config_folder / "gpib.ini").symlink_to("/etc/hostname")
    with pytest.raises(qor488config.Qor488ConfigError) as caught:
        with qor488config.lock():
            pass
    assert caught.value.detail and "gpib.ini" in caught.value.detail
    assert caught.value.detail in str(caught.value)


def test_a_failed_start_writes_nothing_on_stderr(config_folder: Path) -> None:
    config_folder.rmdir()
    seen = run_python("""
        import os, qor488config
        try:
            with qor488config.lock():
                pass
        except qor488config.LibraryNotStarted as error:
            print("cause:", error.cause)
        print("log variable:", os.environ.get("QOR488CONFIG_LOG"))
    """, env=dict(os.environ, PYTHONWARNINGS="ignore"))
    lines = seen.stdout.splitlines()
    if not qor488config.load_library().has_diagnostics:
        lines = [line for line in lines if line.startswith(("cause:", "log variable:"))]
    assert lines == [f"cause: the configuration folder {config_folder} is missing; 'qor488cfg init' creates it",
                     "log variable: None"], seen.stdout
