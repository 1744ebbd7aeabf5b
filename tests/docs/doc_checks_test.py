"""The documentation checks themselves, on small documents of their own: each
fault they exist for is reported with its place, and a true document passes."""

import os
from pathlib import Path

import pytest

import relative_links
import shown_commands

TOOL_DIR = Path(os.environ["QOR_TOOL_DIR"])


def tree(root: Path, files: dict) -> Path:
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text, encoding="utf-8")
    return root


@pytest.mark.parametrize("expected, actual, same", [
    (["a b c"], ["a b c  "], True),
    (["/…/gpib.ini: no findings"], ["/x/y/gpib.ini: no findings"], True),
    (["one ... three"], ["one two three"], True),
    (["first", " ...", "last"], ["first", "2", "3", "last"], True),
    (["first", "...", "last"], ["first", "last"], True),
    (["first"], ["first", "more"], False),
    (["first", "last"], ["first", "2", "last"], False),
    (["PAD 1"], ["PAD 10"], False),
    (["a.c"], ["abc"], False),
])
def test_shown_output_placeholders(expected, actual, same):
    assert shown_commands.matches(expected, actual) is same


def test_commands_in_every_shown_form(tmp_path):
    doc = tree(tmp_path, {"guide.md": "\n".join([
        "```sh", "tools/a --x", "# a comment", "```", "",
        "```console", "$ qor488cfg list", "no board", "$ qor488cfg path   # where", "```", "",
        "    station-2 $ qor488cfg apply lab.json", "    changed", "", "Then", "", "    cmake --install build", "",
        "Then", "", "    find_package(qor488config 25 REQUIRED)", "", "Then", "", "    BoardType = 0x1A", "",
        "```yaml", "- hosts: all", "```", "", "1. In a list:", "", "   ```sh", "   tools/b", "   ```", "",
        "       tools/c --y", ""])}) / "guide.md"
    shown = [(s.where, s.command, s.output) for s in shown_commands.shown_commands(doc, "guide.md")]
    assert shown == [("guide.md:2", "tools/a --x", None),
                     ("guide.md:7", "qor488cfg list", ["no board"]),
                     ("guide.md:9", "qor488cfg path", None),
                     ("guide.md:12", "qor488cfg apply lab.json", ["changed"]),
                     ("guide.md:17", "cmake --install build", None),
                     ("guide.md:34", "tools/b", None),
                     ("guide.md:37", "tools/c --y", None)]


def commands_problems(root: Path, guide: str, covered=()) -> list:
    tree(root, {"docs/guide.md": guide})
    return shown_commands.check(root, [root / "docs/guide.md"], TOOL_DIR, root / "scratch", list(covered))


def test_a_true_guide_passes_in_its_own_station(tmp_path):
    guide = "\n".join(["    $ qor488cfg list", "    no board is configured",
                       "    $ qor488cfg set board 0 BoardType=0x1A PAD=3", "    $ qor488cfg get board 0 PAD", "    3",
                       "    $ qor488cfg path", "    /var/lib/Varnholt/Qor-488.2/gpib.ini", ""])
    assert not commands_problems(tmp_path, guide)
    assert (tmp_path / "scratch/docs_guide.md/programdata/Varnholt/Qor-488.2/gpib.ini").is_file()


@pytest.mark.parametrize("guide, covered, problem", [
    ("    $ qor488cfg list\n    BOARD  NAME\n", [],
     "docs/guide.md:1: `qor488cfg list` prints\n    no board is configured"),
    ("    $ qor488cfg show device 99\n", [], "docs/guide.md:1: `qor488cfg show device 99` exits 2"),
    ("    make install\n", [], "docs/guide.md:1: `make install` is run by no test"),
    ("    make install\n", [(r"^make install$", "runner.sh", ["make install"])],
     "COVERED says runner.sh runs /^make install$/, and it holds no 'make install'"),
    ("    make install\n", [(r"^make install$", "missing.sh", [])], "COVERED names missing.sh"),
    ("    qor488cfg path\n", [(r"^make install$", "runner.sh", [])], "COVERED's /^make install$/ matches no command"),
])
def test_each_fault_names_its_place(tmp_path, guide, covered, problem):
    tree(tmp_path, {"runner.sh": "make all\n"})
    problems = commands_problems(tmp_path, guide, covered)
    assert any(p.startswith(problem) for p in problems), problems


def test_a_command_that_never_ends_is_stopped(tmp_path):
    sandbox = shown_commands.Sandbox(tmp_path, TOOL_DIR, tmp_path / "scratch")
    sandbox.time_limit = 1
    assert sandbox.run("qor488cfg watch") == (-1, ["(still running after 1 s; stopped)"])


def test_a_covered_command_is_not_run(tmp_path):
    tree(tmp_path, {"runner.sh": "make install DESTDIR=x\n"})
    covered = [(r"^make install$", "runner.sh", ["make install"])]
    assert not commands_problems(tmp_path, "    make install\n", covered)
    assert not (tmp_path / "scratch").exists()


def test_links_and_anchors(tmp_path):
    page = "\n".join(["# Title", "", "## The `init` command, (and more)", "", "## Twice", "", "## Twice", "",
                      "[a](#the-init-command-and-more) [b](docs/x.md#nope) [c](missing.md) [d](#twice-1)",
                      "[e](https://example.org/a) [f](docs/ 'folder') [g](docs/none/ 'no folder') `[i](in-code.md)`",
                      "", "    [h](in-block.md)",
                      "", "[ref]: docs/gone.md", ""])
    root = tree(tmp_path, {"README.md": page,
                           "docs/x.md": "# X\n\n[up](../README.md#twice) [no](../README.md#title-1)\n"})
    assert relative_links.problems_of(root, root / "README.md") == [
        "README.md:9: docs/x.md#nope: docs/x.md has no heading whose anchor is #nope (it has #x)",
        f"README.md:9: missing.md leads to no file ({root / 'missing.md'} does not exist)",
        f"README.md:10: docs/none/ leads to no file ({root / 'docs/none'} does not exist)",
        f"README.md:14: docs/gone.md leads to no file ({root / 'docs/gone.md'} does not exist)",
    ]
    assert relative_links.problems_of(root, root / "docs/x.md") == [
        "docs/x.md:3: ../README.md#title-1: README.md has no heading whose anchor is #title-1 "
        "(it has #the-init-command-and-more, #title, #twice, #twice-1)"]
