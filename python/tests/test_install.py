"""The package as users get it: from `cmake --install`, or from the source tree,
installed by pip into a venv without any download, then used."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import ini_section

ROUND_TRIP = """
import os, sys, qor488config
assert qor488config.__file__.startswith(sys.prefix), qor488config.__file__
with qor488config.lock() as cfg:
    board = cfg.load_board(0)
    board.boardName = "installed"
    board.boardType = 0x1A
    cfg.save_board(4, board)
    cfg.commit()
with qor488config.lock() as cfg:
    print(cfg.load_board(4).boardName, qor488config.status_text(qor488config.ERROR_NOT_LOCKED))
"""


def run(*command, **options):
    result = subprocess.run([str(part) for part in command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, **options)
    assert result.returncode == 0, f"{command}:\n{result.stdout}"
    return result.stdout


def venv_with(tmp_path, source: Path) -> Path:
    """A venv that sees Debian's packages, with the package built from ``source`` by pip, offline."""
    venv = tmp_path / "venv"
    run(sys.executable, "-m", "venv", "--system-site-packages", venv)
    python = venv / "bin" / "python"
    run(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps", "--quiet", source,
        env=dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1"))
    return python


def use_outside_the_trees(python: Path, library: Path, tmp_path, gpib_ini):
    env = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "QOR488CONFIG_LIBRARY")}
    env["QOR488CONFIG_LIBRARY"] = str(library)
    output = run(python, "-c", ROUND_TRIP, cwd=tmp_path, env=env)
    assert output.splitlines()[-1] == "installed the configuration lock is not held"
    assert ini_section(gpib_ini.read_text(), "BACKUPGPIB4")["BoardName"] == "installed"


@pytest.fixture
def build_dir():
    configured = os.environ.get("QOR488CONFIG_BUILD_DIR")
    if not configured:
        pytest.skip("QOR488CONFIG_BUILD_DIR names no build to install")
    return Path(configured)


def test_cmake_install_gives_the_headers_and_a_package_pip_installs(build_dir, tmp_path, gpib_ini):
    prefix = tmp_path / "prefix"
    run("cmake", "--install", build_dir, "--prefix", prefix)
    for header in ("qor488config.h", "qor488config_status.h"):
        assert (prefix / "include" / header).is_file(), header
    package_source = prefix / "share" / "qor488config" / "python"
    assert (package_source / "qor488config" / "_status_texts.py").is_file()
    # The package and its project files, none of the build's own.
    assert sorted(entry.name for entry in package_source.iterdir()) == [
        "README.md", "pyproject.toml", "qor488config", "setup.py", "status_table_generator.py"]
    assert all(entry.suffix == ".py" or entry.name == "py.typed" for entry in (package_source / "qor488config").iterdir())
    library = next(prefix.glob("lib*/**/libqor488config.so"), None) or next(prefix.glob("lib*/libqor488config.so"))
    python = venv_with(tmp_path, package_source)
    use_outside_the_trees(python, library, tmp_path, gpib_ini)


def test_pip_installs_the_source_tree_offline(tmp_path, gpib_ini):
    source = Path(os.environ.get("QOR488CONFIG_PYTHON_SOURCE", Path(__file__).resolve().parents[1]))
    library = os.environ.get("QOR488CONFIG_LIBRARY")
    if not library:
        pytest.skip("QOR488CONFIG_LIBRARY names no built library")
    # A copy with the header beside it as in the source tree, so pip's
    # in-tree build leaves the real one clean.
    copy = tmp_path / "tree"
    shutil.copytree(source, copy / "python", ignore=shutil.ignore_patterns("tests", "build", "*.egg-info",
                                                                           "__pycache__", "_status_texts.py"))
    shutil.copytree(source.parent / "include", copy / "include")
    python = venv_with(tmp_path, copy / "python")
    use_outside_the_trees(python, Path(library), tmp_path, gpib_ini)
