"""Every relative link of README.md and docs/*.md leads to a file of the
tree, and a link to a heading (#anchor) to a heading of that page, as
GitHub names them.

    relative_links.py SOURCE_TREE
"""
from __future__ import annotations

import re
import sys
from pathlib import Path
from typing import Dict, List, Set

_LINK = re.compile(r"(?<!!)\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
_FENCE = re.compile(r"^```")


def _prose(text: str) -> List[str]:
    """The page's lines outside fenced and indented code."""
    lines, fenced = [], False
    for line in text.splitlines():
        if _FENCE.match(line):
            fenced = not fenced
        elif not fenced and not line.startswith("    "):
            lines.append(line)
    return lines


def anchors(page: Path) -> Set[str]:
    """GitHub's anchors of the page's headings: lower case, punctuation
    dropped, blanks as hyphens, a repeated one numbered."""
    seen: Dict[str, int] = {}
    found = set()
    for line in _prose(page.read_text(encoding="utf-8")):
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def broken_links(tree: Path) -> List[str]:
    pages = [tree / "README.md"] + sorted((tree / "docs").glob("*.md"))
    broken = []
    for page in pages:
        for number, line in enumerate(_prose(page.read_text(encoding="utf-8")), 1):
            for target in _LINK.findall(line):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a URL of a scheme: not a file of the tree
                path, _, anchor = target.partition("#")
                linked = (page.parent / path).resolve() if path else page
                where = f"{page.relative_to(tree)}: [{target}]"
                if not linked.exists():
                    broken.append(f"{where}: there is no {linked}")
                elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                    broken.append(f"{where}: {path or page.name} has no heading #{anchor}")
    return broken


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    broken = broken_links(Path(sys.argv[1]).resolve())
    for link in broken:
        print(link)
    print(f"{len(broken)} broken links")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
