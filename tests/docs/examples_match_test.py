#!/usr/bin/env python3
"""The examples that a document shows from tested files still match them: each
"<!-- example: PATH -->" line must be followed by a fenced block whose lines
stand, in order and one after the other, in the file PATH (relative to the
document).

Usage: docs_examples_test.py DOCUMENT...
"""
import os
import re
import sys

MARK = re.compile(r"^<!-- example: (\S+) -->$")


def shown_examples(document):
    """(line number, path, block lines) for each marked block."""
    with open(document, encoding="utf-8") as text:
        lines = text.read().splitlines()
    found = []
    for number, line in enumerate(lines):
        mark = MARK.match(line)
        if not mark:
            continue
        if number + 1 >= len(lines) or not lines[number + 1].startswith("```"):
            found.append((number + 1, mark.group(1), None))
            continue
        end = number + 2
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        found.append((number + 1, mark.group(1), lines[number + 2:end]))
    return found


def stands_in(block, lines):
    return any(lines[start:start + len(block)] == block for start in range(len(lines) - len(block) + 1))


def main():
    failures = 0
    checked = 0
    for document in sys.argv[1:]:
        for number, path, block in shown_examples(document):
            where = "%s:%d" % (document, number)
            full = os.path.join(os.path.dirname(document), path)
            if block is None or not block:
                print("%s: no fenced block after the example mark" % where)
                failures += 1
                continue
            try:
                with open(full, encoding="utf-8") as example:
                    lines = example.read().splitlines()
            except OSError as error:
                print("%s: %s" % (where, error))
                failures += 1
                continue
            if not stands_in(block, lines):
                print("%s: the block is not a part of %s as it stands" % (where, path))
                failures += 1
            checked += 1
    if checked == 0:
        print("no example marks found")
        return 1
    print("%d examples match their files" % checked)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
