"""Every relative link of the project's Markdown documents leads to a file or
folder of the tree, and every #anchor to a heading of its file.

Usage: relative_links.py SOURCE_DIR
"""

import re
import sys
from pathlib import Path
from urllib.parse import unquote

from guides import front_door_and_docs, prose, report

INLINE_LINK = re.compile(r"\]\(\s*<?([^)\s>]*)>?(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE_LINK = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")
HTML_ANCHOR = re.compile(r"<a\s+(?:name|id)=\"([^\"]+)\"")


def slug(heading: str) -> str:
    """GitHub's anchor of a heading: its text as shown, lower case, without
    punctuation other than - and _, blanks as -."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = re.sub(r"[`*]|<[^>]+>", "", text).strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path: Path) -> set[str]:
    found, seen = set(), {}
    text = path.read_text(encoding="utf-8")
    for _number, line in prose(text.replace("`", "\x00")):  # headings keep their code spans
        heading = HEADING.match(line.replace("\x00", "`"))
        if heading:
            base = slug(heading.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    found.update(HTML_ANCHOR.findall(text))
    return found


def links(path: Path):
    for number, line in prose(path.read_text(encoding="utf-8")):
        for target in INLINE_LINK.findall(line) + REFERENCE_LINK.findall(line):
            yield number, target


def problems_of(source: Path, path: Path) -> list[str]:
    problems = []
    name = path.relative_to(source)
    for number, target in links(path):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.IGNORECASE):
            continue  # a web address or mail, not a file of the tree
        file_part, _, anchor = target.partition("#")
        linked = (path.parent / unquote(file_part)).resolve() if file_part else path
        if not linked.is_relative_to(source):
            problems.append(f"{name}:{number}: {target} leads out of the source tree")
        elif not linked.exists():
            problems.append(f"{name}:{number}: {target} leads to no file ({linked} does not exist)")
        elif anchor and linked.suffix == ".md" and unquote(anchor).lower() not in anchors(linked):
            problems.append(f"{name}:{number}: {target}: {linked.relative_to(source)} has no heading "
                            f"whose anchor is #{anchor} (it has #{', #'.join(sorted(anchors(linked)))})")
    return problems


def main() -> int:
    source = Path(sys.argv[1]).resolve()
    documents = front_door_and_docs(source) + [source / "python/README.md", source / "ansible/README.md"]
    problems = [problem for path in documents for problem in problems_of(source, path)]
    return report(problems)


if __name__ == "__main__":
    sys.exit(main())
