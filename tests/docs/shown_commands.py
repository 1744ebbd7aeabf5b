"""Every shell command that README.md and docs/*.md show either runs here, in a
sandbox station, with the output they show, or is named in COVERED with the
test or script that runs it.

Usage: shown_commands.py SOURCE_DIR TOOL_DIR SCRATCH_DIR
"""

import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

from guides import blocks, front_door_and_docs, report

# Commands that need root, packages, other machines or a second terminal,
# and where they are run: (a pattern of the line as shown, prompt included;
# the file, from the source tree; texts that file holds where it runs it).
COVERED = [
    (r"^tools/test-all$", ".ci/run", ["tools/test-all"]),
    (r"^cmake --preset ([\w-]+) && cmake --build --preset \1 && ctest --preset \1$",
     "tools/test-all", ["for preset in linux linux-asan linux-tsan linux-fuzz windows", 'cmake --preset "$preset"',
                        'cmake --build --preset "$preset"', 'ctest --preset "$preset"']),
    (r"^tools/fetch-httplib-source$", "tools/test-all", ["tools/fetch-httplib-source"]),
    (r"^cmake --install build/linux --prefix ", "tools/check-package", ["cmake --install build/linux --prefix"]),
    (r"^cmake -S PREFIX/share/doc/qor488config/examples/change_board ", "tools/check-package",
     ["share/doc/qor488config/examples", "change_board", "-DCMAKE_PREFIX_PATH="]),
    (r"^tools/build-packages( |$)", "tools/test-packages", ["tools/build-packages"]),
    (r"^sudo apt install \./libqor488config25_\*\.deb ", "packaging/deb/in-chroot-checks", ["apt_get install"]),
    # The test makes its member with useradd, which adduser calls.
    (r"^sudo adduser \w+ gpib", "packaging/deb/in-chroot-checks", ["--groups gpib", "as qor-member qor488cfg set"]),
    (r'^net localgroup "GPIB Admins" ', "packaging/windows/test-msi", ['net localgroup "GPIB Admins" /add']),
    (r"^msiexec /i qor488config-[\d.]+-x64\.msi GPIBGROUP=", "packaging/windows/test-msi", ["msiexec", "GPIBGROUP="]),
    (r"^ansible-galaxy collection (build|install) ", "tools/test-ansible",
     ["ansible-galaxy collection build ansible", "ansible-galaxy collection install"]),
    (r"^\$ ansible-playbook -i inventory\.yml lab\.yml", "ansible/tests/stations/test_lab.py",
     ["guide_playbook()", "run_playbook(hosts, plays, ['--check'])"]),
    (r"^python3 -m venv venv$|^venv/bin/pip install --no-index .*\.whl$", "python/tests/test_install.py",
     ['"-m", "venv"', '"install"', '"--no-index"', "wheel"]),
    (r"^\$ PROGRAMDATA=/tmp/lab QOR488CONFIG_LOG=none change_board ", "tests/integration/diagnostics_test.cpp",
     ["QOR488CONFIG_LOG", "change_board_c", "create_symlink"]),
    # Clang for the MSVC target builds against the installed header and import library.
    (r'^cl /I "[^"]*\\include" app\.c "[^"]*\\lib\\qor488config\.lib"$', "tests/msvc/CMakeLists.txt",
     ["find_package(qor488config 25 REQUIRED)", "qor488config.lib"]),
    # The test takes the member out of the group with gpasswd -d, then runs init --group as root.
    (r"^sudo (gpasswd -d \w+ gpib|qor488cfg init --group gpib)$", "tests/integration/tool_admin_test.cpp",
     ["setGroupMembership(*former, accounts->group, false)", 'tool({"init", "--group", accounts->group})']),
    # The page serves until it is stopped; its tests start it and read the address it prints.
    (r"^\$ (ssh -L \S+ [\w-]+ )?qor488cfg ui( |$)", "tests/ui/conftest.py",
     ['[TOOL, "ui", "--no-browser", *extra]', r'http://127\.0\.0\.1:(\d+)/\?token=']),
    (r"^terminal \d \$ qor488cfg ", "tests/integration/tool_test.cpp", ['{"watch", "--count", "2"}']),
    (r"^\$ qor488cfg restore board 1 .*lost its \]", "tests/integration/tool_lab_test.cpp",
     ["a section header without its closing bracket"]),
    (r"^station-\d \$ ", "tests/integration/tool_lab_test.cpp", ['{"export"}', '{"apply", file, "--check"}']),
]

# The programs run here, in the sandbox.
RUN_HERE = re.compile(r"^(qor488cfg|tools/run-example)( |$)")
PROMPT = re.compile(r"^(?:([\w@.:~-]+(?: \d+)?) )?\$ (.*)$")
# A plain indented line that starts with a program (not "KEY = value").
COMMAND_WORD = re.compile(r"^(?!\S+ = )(sudo |[A-Z_]+=\S* )*[\w./-]+( |$)")
COMMENT = re.compile(r"\s+#\s.*$")
# A shown command that runs longer is stopped and fails (one that serves or
# watches until stopped belongs in COVERED).
TIME_LIMIT = 20
SHELL_LANGUAGES = {"sh", "shell", "bash", "console"}


class Shown:
    """A command as a document shows it, with the output shown after it (None: none shown)."""

    def __init__(self, where: str, line: str, command: str, output):
        self.where, self.line, self.command, self.output = where, line, command, output


def shown_commands(path: Path, name: str) -> list[Shown]:
    found = []
    for block in blocks(path.read_text(encoding="utf-8")):
        prompted = any(PROMPT.match(line) for line in block.lines)
        if block.language in SHELL_LANGUAGES or (not block.language and prompted):
            commands_only = not prompted
        elif not block.language and COMMAND_WORD.match(block.lines[0]):
            commands_only = True
        else:
            continue
        current = None
        for offset, line in enumerate(block.lines):
            where = f"{name}:{block.first + offset}"
            prompt = PROMPT.match(line)
            if commands_only:
                if line.strip() and not line.lstrip().startswith("#"):
                    found.append(Shown(where, line.strip(), COMMENT.sub("", line.strip()), None))
            elif prompt:
                current = Shown(where, line.strip(), COMMENT.sub("", prompt.group(2)), None)
                found.append(current)
            elif not line.strip():
                current = None
            elif current is not None:
                current.output = (current.output or []) + [line]
    return found


def matches(expected: list[str], actual: list[str]) -> bool:
    """The output as shown: "..." or "…" inside a line stands for any text,
    a line of only "..." or "…" for any lines (none included), and blanks at
    a line's end do not count."""
    if not expected:
        return not actual
    if expected[0].strip() in ("...", "…"):
        return any(matches(expected[1:], actual[skip:]) for skip in range(len(actual) + 1))
    pattern = "^" + ".*".join(re.escape(part) for part in re.split(r"\.\.\.|…", expected[0].rstrip())) + "$"
    return bool(actual) and re.match(pattern, actual[0].rstrip()) is not None and matches(expected[1:], actual[1:])


class Sandbox:
    """A station of its own: the built tool on PATH as qor488cfg, its own
    application-data folder as the installer leaves it."""

    def __init__(self, source: Path, tool_dir: Path, scratch: Path):
        shutil.rmtree(scratch, ignore_errors=True)
        self.work = scratch / "work"
        self.work.mkdir(parents=True)
        self.source = source
        self.time_limit = TIME_LIMIT
        self.program_data = scratch / "programdata"
        self.env = dict(os.environ, PATH=f"{tool_dir}{os.pathsep}{os.environ['PATH']}",
                        PROGRAMDATA=str(self.program_data), QOR_EXAMPLE_SANDBOX=str(self.program_data),
                        QOR_EXAMPLE_TOOL=str(tool_dir / "qor488cfg"),
                        LC_ALL="C.UTF-8", COLUMNS="200")
        # Nothing a command does may reach the desktop of whoever runs the tests.
        for name in ("QOR488CONFIG_LOG", "DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env["BROWSER"] = "true"
        code, output = self.run("qor488cfg init")
        if code != 0:
            raise RuntimeError(f"qor488cfg init failed in the sandbox {self.program_data}: " + "\n".join(output))

    def run(self, command: str):
        """Its exit code and its lines, as a terminal shows them (stdout and stderr
        on one terminal, in the order written); the sandbox's folder reads as the
        one the documents show."""
        example = command.startswith("tools/")
        terminal, child_end = pty.openpty()
        child = subprocess.Popen(["bash", "-c", command], cwd=self.source if example else self.work, env=self.env,
                                 stdin=subprocess.DEVNULL, stdout=child_end, stderr=child_end, start_new_session=True)
        os.close(child_end)
        output, deadline = b"", time.monotonic() + self.time_limit
        while time.monotonic() < deadline:
            if not select.select([terminal], [], [], deadline - time.monotonic())[0]:
                break
            try:
                chunk = os.read(terminal, 65536)
            except OSError:  # the terminal closes with its last writer
                break
            if not chunk:
                break
            output += chunk
        os.close(terminal)
        try:
            code = child.wait(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            code = None
        try:  # what the command left running ends with it
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if code is None:
            child.wait()
            return -1, [f"(still running after {self.time_limit} s; stopped)"]
        shown_folder = str(self.source / "build/linux/sandbox") if example else "/var/lib"
        text = output.decode("utf-8", "replace").replace("\r\n", "\n").replace(str(self.program_data), shown_folder)
        return code, text.splitlines()


def covered_by(shown: Shown, covered: list):
    """The table's entry for a command, or None."""
    for entry in covered:
        if re.search(entry[0], shown.line) or re.search(entry[0], shown.command):
            return entry
    return None


def stale_entries(source: Path, covered: list, used: set) -> list[str]:
    problems = []
    for pattern, where, texts in covered:
        path = source / where
        if not path.is_file():
            problems.append(f"COVERED names {where} for /{pattern}/, and there is no such file")
            continue
        text = path.read_text(encoding="utf-8")
        for needed in texts:
            if needed not in text:
                problems.append(f"COVERED says {where} runs /{pattern}/, and it holds no {needed!r}: "
                                "point the entry at what runs the command now")
        if pattern not in used:
            problems.append(f"COVERED's /{pattern}/ matches no command the documents show: remove the entry")
    return problems


def check(source: Path, documents: list[Path], tool_dir: Path, scratch: Path, covered: list) -> list[str]:
    """What is wrong with the commands the documents show, each naming its place."""
    problems, used = [], set()
    for path in documents:
        name = str(path.relative_to(source))
        sandbox = None  # one station per document, its commands in the order shown
        for shown in shown_commands(path, name):
            entry = covered_by(shown, covered)
            if entry:
                used.add(entry[0])
                continue
            if not RUN_HERE.match(shown.command):
                problems.append(f"{shown.where}: `{shown.line}` is run by no test: make it a qor488cfg or "
                                "tools/run-example command that runs in a sandbox here, or name the test or "
                                f"script that runs it in COVERED of {Path(__file__).name}")
                continue
            sandbox = sandbox or Sandbox(source, tool_dir, scratch / name.replace("/", "_"))
            code, actual = sandbox.run(shown.command)
            if shown.output is None and code != 0:
                problems.append(f"{shown.where}: `{shown.command}` exits {code}, and the document shows no failure:\n"
                                + "\n".join("    " + line for line in actual))
            elif shown.output is not None and not matches(shown.output, actual):
                problems.append(f"{shown.where}: `{shown.command}` prints\n"
                                + "\n".join("    " + line for line in actual)
                                + "\n  where the document shows\n" + "\n".join("    " + line for line in shown.output))
    return problems + stale_entries(source, covered, used)


def main() -> int:
    source, tool_dir, scratch = (Path(argument).resolve() for argument in sys.argv[1:4])
    problems = check(source, front_door_and_docs(source), tool_dir, scratch, COVERED)
    return report(problems)


if __name__ == "__main__":
    sys.exit(main())
