"""The project's Markdown guides: which they are, their code blocks and prose
as GitHub shows them, and the report of what a check found in them."""

import re
import sys
from pathlib import Path

FENCE = re.compile(r"^( *)(`{3,}|~{3,})\s*([\w+-]*)")


def front_door_and_docs(source: Path) -> list[Path]:
    """The front door and the guides of docs/."""
    return [source / "README.md", *sorted((source / "docs").glob("*.md"))]


class Block:
    """A code block: its language ("" for an indented block), its first line's number and its lines."""

    def __init__(self, language: str, first: int, lines: list[str]):
        self.language, self.first, self.lines = language, first, lines


def dedented(lines: list[str]) -> list[str]:
    """The lines without the indentation they share (a block inside a list item is indented further)."""
    depth = min((len(line) - len(line.lstrip(" ")) for line in lines if line.strip()), default=0)
    return [line[depth:] for line in lines]


def blocks(text: str) -> list[Block]:
    """Fenced blocks and indented blocks (four spaces or more after a blank line), in order."""
    lines = text.split("\n")
    found, i = [], 0
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if fence:
            end = i + 1
            while end < len(lines) and not lines[end].lstrip().startswith(fence.group(2)):
                end += 1
            found.append(Block(fence.group(3), i + 2, dedented(lines[i + 1:end])))
            i = end + 1
        elif lines[i].startswith("    ") and lines[i].strip() and (i == 0 or not lines[i - 1].strip()):
            end = i
            while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
                end += 1
            while not lines[end - 1].strip():
                end -= 1
            found.append(Block("", i + 1, dedented(lines[i:end])))
            i = end
        else:
            i += 1
    return found


def prose(text: str) -> list[tuple[int, str]]:
    """The numbered lines outside code blocks, inline code spans blanked."""
    inside = set()
    for block in blocks(text):
        inside.update(range(block.first - 1, block.first + len(block.lines) + 1))
    return [(number, re.sub(r"`[^`]*`", "", line))
            for number, line in enumerate(text.split("\n"), 1) if number not in inside]


def report(problems: list[str]) -> int:
    """The exit code of a check: each problem on stderr, 1 when there is any."""
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0
