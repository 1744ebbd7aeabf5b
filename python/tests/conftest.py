"""Runs every test in a fresh Python process with a configuration folder of its own.

The library reads PROGRAMDATA once, when it is loaded, and a process loads
it once; so the parent pytest only collects and, per test, starts a child
pytest for that one test with PROGRAMDATA set to a new folder.
"""
from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
from pathlib import Path
from typing import Any, Dict, Optional

import pytest

_CHILD = "QOR488CONFIG_PYTEST_CHILD"
CONFIG_SUBFOLDER = Path("Varnholt") / "Qor-488.2"


def in_child() -> bool:
    return os.environ.get(_CHILD) == "1"


def new_programdata() -> Path:
    """A fresh application-data folder holding the (empty) configuration folder."""
    root = Path(tempfile.mkdtemp(prefix="qor488-py-"))
    (root / CONFIG_SUBFOLDER).mkdir(parents=True)
    return root


@pytest.hookimpl(tryfirst=True)  # type: ignore[misc]
def pytest_pyfunc_call(pyfuncitem: pytest.Function) -> Optional[bool]:
    if in_child():
        return None
    # By its file's path: run from the package's source folder, `-m pytest`
    # would import the package from there instead of the one under test.
    test_name = pyfuncitem.nodeid[pyfuncitem.nodeid.index("::"):]
    root = new_programdata()
    try:
        env = dict(os.environ, PROGRAMDATA=str(root), **{_CHILD: "1"})
        child = subprocess.run(
            [sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", "--rootdir",
             str(pyfuncitem.config.rootpath), str(pyfuncitem.path) + test_name],
            cwd=pyfuncitem.path.parent, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True, timeout=240)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if child.returncode == 0:
        skipped = re.search(r"SKIPPED \[\d+\] [^:]+:\d+: (.*)", child.stdout)
        if skipped:
            pytest.skip(skipped.group(1))
        return True
    if child.returncode == 5:
        pytest.fail(f"the child pytest collected nothing for {pyfuncitem.nodeid}\n{child.stdout}", pytrace=False)
    pytest.fail(f"in its own process (exit {child.returncode}):\n{child.stdout}", pytrace=False)


@pytest.fixture
def config_folder() -> Path:
    """This test's configuration folder, the one holding gpib.ini."""
    return Path(os.environ.get("PROGRAMDATA", "/nonexistent")) / CONFIG_SUBFOLDER


@pytest.fixture
def gpib_ini(config_folder: Path) -> Path:
    return config_folder / "gpib.ini"


def run_python(code: str, env: Optional[Dict[str, str]] = None, **options: Any) -> "subprocess.CompletedProcess[str]":
    """Runs ``code`` in another Python process with this test's environment."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env or dict(os.environ),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **options)


def start_python(code: str) -> "subprocess.Popen[str]":
    """Starts ``code`` in another Python process; its stdin and stdout are pipes."""
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def start_lock_holder() -> "subprocess.Popen[str]":
    """Another process that holds the configuration lock until its stdin closes."""
    holder = start_python("""
        import sys, qor488config
        with qor488config.lock():
            print("held", flush=True)
            sys.stdin.readline()
    """)
    assert holder.stdout is not None and holder.stdout.readline().strip() == "held"
    return holder


def ini_section(text: str, name: str) -> Dict[str, str]:
    """The keys of section ``[name]`` of an INI text, values without their quotes."""
    keys: Dict[str, str] = {}
    inside = False
    for line in text.splitlines():
        if line.startswith("["):
            inside = line.strip() == f"[{name}]"
        elif inside and "=" in line:
            key, value = (part.strip() for part in line.split("=", 1))
            if len(value) >= 2 and value[0] == value[-1] == '"':
                value = value[1:-1]
            keys[key] = value
    return keys
