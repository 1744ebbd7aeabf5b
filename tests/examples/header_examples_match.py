"""Checks that every example in the opening comment of qor488config.h is
the code of the example program it names, comments and blank lines aside.

    header_examples_match.py HEADER SOURCE_ROOT

In the header, a paragraph holding "Example (NAME in examples/.../FILE.c)"
is followed by the code, indented by four spaces after " * ". In the file,
the code stands between "/* example: NAME */" and "/* end of example */".
"""
import re
import sys
from pathlib import Path

HEADING = re.compile(r"Example \((\w+) in (examples/\S+?\.c)\)")
MARKED = re.compile(r"/\* example: (\w+) \*/\n(.*?)/\* end of example \*/", re.DOTALL)
COMMENT = re.compile(r"/\*.*?\*/", re.DOTALL)


def code_lines(text):
    return [line.strip() for line in COMMENT.sub("", text).splitlines() if line.strip()]


def header_examples(header):
    """(name, path, code lines) of each example, in the header's order."""
    comment = header[:header.index("*/")]
    lines = [re.sub(r"^ \*( |$)", "", line) for line in comment.splitlines()]
    paragraph, pending, block = [], [], []
    for line in lines + [""]:
        if line.startswith("    "):
            block.append(line)
            continue
        if block:
            for name, path in pending:
                yield name, path, code_lines("\n".join(block))
            pending, block = [], []
        if line.strip():
            paragraph.append(line.strip())
        else:
            pending += HEADING.findall(" ".join(paragraph))
            paragraph = []


def main(header_path, root):
    failures, count = 0, 0
    for name, path, shown in header_examples(Path(header_path).read_text()):
        count += 1
        parts = dict(MARKED.findall((Path(root) / path).read_text()))
        if name not in parts:
            print(f"{path}: no part marked /* example: {name} */")
            failures += 1
            continue
        expected = code_lines(parts[name])
        if shown != expected:
            failures += 1
            print(f"{header_path}: the example {name} differs from {path}:")
            for line in expected:
                if line not in shown:
                    print(f"  only in the program: {line}")
            for line in shown:
                if line not in expected:
                    print(f"  only in the header: {line}")
    if count == 0:
        print(f"{header_path}: no examples found")
        return 1
    if failures:
        return 1
    print(f"{count} examples match their programs")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
