"""The package as users get it: from `cmake --install`, or from the source tree,
installed by pip into a venv without any download, then used."""
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Any, Optional

import pytest

from conftest import ini_section

ROUND_TRIP = """
import os, sys, qor488config
# Imported from where it was put, not from a tree of the build.
assert qor488config.__file__.startswith(os.environ.get("EXPECTED_PACKAGE_ROOT", sys.prefix)), qor488config.__file__
with qor488config.lock() as cfg:
    board = cfg.load_board(0)
    board.boardName = "installed"
    board.boardType = qor488config.BoardType.VANTREL_40
    cfg.save_board(4, board)
    cfg.commit()
with qor488config.lock() as cfg:
    print(cfg.load_board(4).boardName, qor488config.status_text(qor488config.ERROR_NOT_LOCKED))
print(qor488config.load_library().path, qor488config.__version__)
"""


def run(*command: Any, **options: Any) -> str:
    result = subprocess.run([str(part) for part in command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, **options)
    assert result.returncode == 0, f"{command}:\n{result.stdout}"
    return str(result.stdout)


def venv_with(tmp_path: Path, source: Path, system_site_packages: bool = True) -> Path:
    """A venv with the package from ``source`` (a wheel, or a source folder built
    with Debian's setuptools, which only a venv seeing Debian's packages has),
    installed by pip offline."""
    venv = tmp_path / "venv"
    run(sys.executable, "-m", "venv", *(["--system-site-packages"] if system_site_packages else []), venv)
    python = venv / "bin" / "python"
    run(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps", "--quiet", source,
        env=dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1"))
    return python


def use_outside_the_trees(python: Path, library: Optional[Path], tmp_path: Path, gpib_ini: Path,
                          python_path: Optional[Path] = None) -> str:
    """Runs the round trip; without ``library`` the package must find the library itself."""
    env = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "QOR488CONFIG_LIBRARY")}
    if python_path is not None:
        env["PYTHONPATH"] = env["EXPECTED_PACKAGE_ROOT"] = str(python_path)
    if library is not None:
        env["QOR488CONFIG_LIBRARY"] = str(library)
    output = run(python, "-c", ROUND_TRIP, cwd=tmp_path, env=env).splitlines()
    assert output[-2] == "installed the configuration lock is not held"
    assert output[-1].split()[1] == "25.5.0"
    assert ini_section(gpib_ini.read_text(), "BACKUPGPIB4")["BoardName"] == "installed"
    return output[-1].split()[0]


@pytest.fixture
def build_dir() -> Path:
    configured = os.environ.get("QOR488CONFIG_BUILD_DIR")
    if not configured:
        pytest.skip("QOR488CONFIG_BUILD_DIR names no build to install")
    return Path(configured)


@pytest.mark.parametrize("way", ["wheel in a plain venv", "source folder by pip", "source folder in place"])
def test_a_copied_install_prefix_gives_a_package_that_finds_the_library_of_its_copy(
        build_dir: Path, tmp_path: Path, gpib_ini: Path, way: str) -> None:
    installed = tmp_path / "installed"
    run("cmake", "--install", build_dir, "--prefix", installed)
    for header in ("qor488config.h", "qor488config_status.h"):
        assert (installed / "include" / header).is_file(), header
    # Copied elsewhere and the original gone: nothing may lead back to it.
    prefix = tmp_path / "copied"
    shutil.copytree(installed, prefix, symlinks=True)
    shutil.rmtree(installed)
    package_source = prefix / "share" / "qor488config" / "python"
    for generated in ("_status_texts.py", "_key_table.py", "_version.py"):
        assert (package_source / "qor488config" / generated).is_file(), generated
    wheel = package_source / "qor488config-25.5.0-py3-none-any.whl"
    # The package, its project files and its wheel, none of the build's own.
    assert sorted(entry.name for entry in package_source.iterdir()) == sorted([
        "README.md", "key_table_generator.py", "pyproject.toml", "qor488config", "setup.py",
        "status_table_generator.py", "version.cmake", "version_definition.py", wheel.name])
    assert all(entry.suffix == ".py" or entry.name == "py.typed" for entry in (package_source / "qor488config").iterdir())
    library = next(prefix.glob("lib*/**/libqor488config.so"), None) or next(prefix.glob("lib*/libqor488config.so"))
    if way == "wheel in a plain venv":
        python = venv_with(tmp_path, wheel, system_site_packages=False)
        found = use_outside_the_trees(python, None, tmp_path, gpib_ini)
    elif way == "source folder by pip":
        python = venv_with(tmp_path, package_source)
        found = use_outside_the_trees(python, None, tmp_path, gpib_ini)
    else:
        found = use_outside_the_trees(Path(sys.executable), None, tmp_path, gpib_ini,
                                      python_path=package_source)
    # No variable names it: the package knows where its install's library lies.
    assert Path(found).resolve() == library.resolve()


def test_pip_installs_the_source_tree_offline(tmp_path: Path, gpib_ini: Path) -> None:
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
    (copy / "cmake").mkdir()
    shutil.copy(source.parent / "cmake" / "version.cmake", copy / "cmake")  # the project's version
    if not os.environ.get("QOR488CONFIG_KEY_TABLE"):
        pytest.skip("QOR488CONFIG_KEY_TABLE names no key_table.json")
    python = venv_with(tmp_path, copy / "python")
    use_outside_the_trees(python, Path(library), tmp_path, gpib_ini)
