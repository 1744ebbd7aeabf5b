"""Runs the shell commands that README.md and docs/*.md show, in a sandbox.

A command is a line of a fenced block marked sh, shell or bash, or a line of
a console block or an indented block that begins with a prompt ("$ ",
"station-2 $ "); the lines after it, up to the next prompt, are the output
the page shows. Commands of the tool (qor488cfg, and tools/run-example,
which runs it in a sandbox of its own) run here against a configuration
folder of each prompt's station, with the built tool first on PATH; every
other program is named in NOT_RUN with the reason, so that a page that
shows a new one fails until it is placed.

A shown output must be what the command prints, line for line, where "..."
or "…" stands for any text (within a line) or any lines (alone on one), and
the sandbox's folder reads as /var/lib. A command shown without output must
succeed (0, or 1 for check's findings).

    shown_commands.py TOOL SOURCE_TREE
"""
from __future__ import annotations

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Dict, List, NamedTuple, Optional, Tuple

# Programs the pages show that this test does not run, and why.
NOT_RUN = {
    "cmake": "a build, not a sandboxed command",
    "ctest": "runs the tests this is one of",
    "tools/test-all": "installs packages and runs every build and test",
    "tools/build-packages": "builds the packages in a chroot",
    "tools/test-packages": "installs the packages in a chroot",
    "tools/check-package": "builds the installed examples",
    "tools/install-packages": "installs Debian packages as root",
    "tools/test-ansible": "the collection's own tests",
    "tools/win-bench": "a Windows benchmark under Wine",
    "tools/fetch-httplib-source": "fetches a source package from Debian's archive",
    "sudo": "runs as root",
    "ssh": "reaches another machine",
    "ansible-playbook": "the collection's playbook test runs the guide's playbook",
    "change_board": "an example program, run by the diagnostics tests",
    "python3": "makes a venv for the wheel of an installed tree, as the package's install test does",
    "venv/bin/pip": "installs the wheel of an installed tree, as the package's install test does",
    "ansible-galaxy": "builds and installs the collection, as tools/test-ansible does",
}
# Tool commands that run until they are stopped (watch for changes, ui for its page).
LONG_RUNNING = {"watch", "ui"}
# Shown after a state that the page describes but does not show making.
NEEDS_UNSHOWN_STATE = {
    "qor488cfg restore board 1": "a [GPIB2] whose ] was removed by hand",
    "qor488cfg apply --check lab.json; echo $?": "a station-2 whose boards differ from station-1's",
    "qor488cfg apply lab.json": "a station-2 whose boards differ from station-1's",
}
RUN_EXAMPLE = "tools/run-example"
_PROMPT = re.compile(r"^(?:(\S[^$]*?) )?\$ (.*)$")
_FOLDER = Path("Varnholt") / "Qor-488.2"


class Shown(NamedTuple):
    page: str
    line: int
    station: str
    command: str
    output: List[str]


def _commands_of_block(page: str, first: int, lines: List[str], kind: str) -> List[Shown]:
    """The commands of one block; `kind` is "script" (every line a command) or
    "prompted" (prompt lines are commands, the rest their output)."""
    found: List[Shown] = []
    for number, text in enumerate(lines, first):
        if kind == "script":
            if text.strip() and not text.lstrip().startswith("#"):
                found.append(Shown(page, number, "", text.strip(), []))
            continue
        prompt = _PROMPT.match(text)
        if prompt:
            found.append(Shown(page, number, prompt.group(1) or "", prompt.group(2).strip(), []))
        elif found:
            found[-1].output.append(text)
    return found


def shown_commands(page: Path, name: str) -> List[Shown]:
    lines = page.read_text(encoding="utf-8").splitlines()
    found: List[Shown] = []
    i = 0
    while i < len(lines):
        fence = re.match(r"^```(\w*)", lines[i])
        if fence:
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            info = fence.group(1)
            if info in ("sh", "shell", "bash"):
                found += _commands_of_block(name, i + 2, lines[i + 1:end], "script")
            elif info in ("console", ""):
                found += _commands_of_block(name, i + 2, lines[i + 1:end], "prompted")
            i = end + 1
            continue
        if lines[i].startswith("    ") and (i == 0 or not lines[i - 1].strip()):
            end = i
            while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
                end += 1
            block = [line[4:] for line in lines[i:end]]
            while block and not block[-1].strip():
                block.pop()
            found += _commands_of_block(name, i + 1, block, "prompted")
            i = end
            continue
        i += 1
    return found


def _without_comment(command: str) -> str:
    # A "# ..." after two blanks is the page's remark, not the shell's.
    return re.sub(r"\s{2,}#.*$", "", command)


def _programs(command: str) -> List[List[str]]:
    """The words of each simple command of a pipeline or list, without its
    variable assignments and redirections."""
    try:
        lexer = shlex.shlex(command, posix=True, punctuation_chars=";|&<>")
        lexer.whitespace_split = True
        words = list(lexer)
    except ValueError:
        return [command.split()]
    programs: List[List[str]] = [[]]
    redirected = False
    for word in words:
        if set(word) <= set(";|&<>"):
            redirected = word in (">", ">>", "<")
            if not redirected:
                programs.append([])
        elif redirected:
            redirected = False  # the file of a redirection
        elif programs[-1] or not re.match(r"^\w+=", word):
            programs[-1].append(word)
    return [program for program in programs if program]


def _line_matches(shown: str, actual: str) -> bool:
    parts = re.split(r"\.\.\.|…", shown)
    return re.fullmatch(".*".join(re.escape(part) for part in parts), actual) is not None


def output_matches(shown: List[str], actual: List[str]) -> bool:
    """Whether `actual` is `shown`, a line alone of "..." standing for any lines."""
    if not shown:
        return not actual
    head, rest = shown[0], shown[1:]
    if head.strip() in ("...", "…"):
        return any(output_matches(rest, actual[at:]) for at in range(len(actual) + 1))
    return bool(actual) and _line_matches(head, actual[0]) and output_matches(rest, actual[1:])


class Sandbox:
    def __init__(self, tool: Path) -> None:
        self.root = Path(tempfile.mkdtemp(prefix="qor488-docs-"))
        self.bin = self.root / "bin"
        self.bin.mkdir()
        (self.bin / "qor488cfg").symlink_to(tool)
        self.work = self.root / "work"
        self.work.mkdir()
        self.stations: Dict[str, Path] = {}

    def station(self, name: str) -> Path:
        if name not in self.stations:
            # tools/run-example's folder is build/linux/sandbox, and keeps
            # its path in what the tool prints.
            data = self.root / ("build/linux/sandbox" if name == RUN_EXAMPLE else f"station-{len(self.stations)}")
            (data / _FOLDER).mkdir(parents=True)
            self.stations[name] = data
            if name == RUN_EXAMPLE:
                self.run(name, "qor488cfg init")
        return self.stations[name]

    def run(self, station: str, command: str) -> Tuple[int, List[str]]:
        data = self.station(station)
        environment = dict(os.environ, PROGRAMDATA=str(data), PATH=f"{self.bin}:/usr/bin:/bin", LANG="C.UTF-8",
                           QOR488CONFIG_LOG="none")
        done = subprocess.run(["/bin/sh", "-c", command], cwd=self.work, env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        # As a terminal shows them: what the tool prints, then its notes.
        text = (done.stdout + done.stderr).decode("utf-8", "replace")
        if station != RUN_EXAMPLE:
            text = text.replace(str(data / _FOLDER), "/var/lib/" + _FOLDER.as_posix())
        return done.returncode, text.splitlines()

    def close(self) -> None:
        shutil.rmtree(self.root, ignore_errors=True)


def check(shown: Shown, sandbox: Sandbox) -> Optional[str]:
    """What is wrong with the command as the page shows it, or None."""
    command = _without_comment(shown.command)
    if command in NEEDS_UNSHOWN_STATE:
        return None
    programs = _programs(command)
    for words in programs:
        program = words[0]
        if program == "tools/run-example":
            continue
        if program in NOT_RUN or program == "echo":
            continue
        if program != "qor488cfg":
            return f"{program} is neither run nor named in NOT_RUN with a reason"
    if any(words[0] in NOT_RUN for words in programs):
        return None
    # tools/run-example ARGS runs qor488cfg ARGS in a sandbox of its own
    # (after building the tool, which the test has done), list without them.
    station = shown.station
    if programs[0][0] == "tools/run-example":
        command = "qor488cfg" + (command[len("tools/run-example"):] or " list")
        station = RUN_EXAMPLE
    if any(words[0] == "qor488cfg" and any(word in LONG_RUNNING for word in words[1:]) for words in programs):
        return None
    code, output = sandbox.run(station, command)
    if shown.output:
        if not output_matches(shown.output, output):
            return "printed\n    " + "\n    ".join(output) + "\n  where the page shows\n    " + "\n    ".join(
                shown.output)
    elif code not in (0, 1):
        return f"exited with {code}:\n    " + "\n    ".join(output)
    return None


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    tool, tree = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    pages = [tree / "README.md"] + sorted((tree / "docs").glob("*.md"))
    failures, ran = [], 0
    for page in pages:
        sandbox = Sandbox(tool)
        try:
            for shown in shown_commands(page, page.relative_to(tree).as_posix()):
                problem = check(shown, sandbox)
                ran += 1
                if problem:
                    failures.append(f"{shown.page}:{shown.line}: {shown.command}\n  {problem}")
        finally:
            sandbox.close()
    for failure in failures:
        print(failure)
    print(f"{ran} shown commands, {len(failures)} not as shown")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
