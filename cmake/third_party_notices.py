#!/usr/bin/env python3
"""Writes the bundle's THIRD-PARTY-NOTICES.txt from the third-party files it ships.

    third_party_notices.py --template FILE --out FILE PLACE=SOURCE...

PLACE is the file's path in the bundle, SOURCE the file installed there. Its
licence is the first C comment of SOURCE that holds a copyright line, taken
as it stands with the comment's markers removed; the template's @NOTICES@
becomes one section per file, in the order given, headed by its place. A file with no such comment
stops it: a shipped file must carry its licence.
"""

import argparse
import re
import sys

COMMENT = re.compile(r"/\*(.*?)\*/", re.S)
# The markers of a comment line: " ** text" and " * text" keep "text".
LINE_MARKER = re.compile(r"^\s*\*+ ?")


def licence_text(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for m in COMMENT.finditer(text):
        if "Copyright" not in m.group(1):
            continue
        lines = [LINE_MARKER.sub("", line).rstrip() for line in m.group(1).splitlines()]
        while lines and not lines[0]:
            lines.pop(0)
        while lines and not lines[-1]:
            lines.pop()
        return "\n".join(lines)
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--template", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("files", nargs="+", metavar="PLACE=SOURCE")
    opts = ap.parse_args()
    sections = []
    for item in opts.files:
        place, _, source = item.partition("=")
        text = licence_text(source)
        if text is None:
            print("third_party_notices: %s has no comment with a copyright line" % source, file=sys.stderr)
            return 1
        sections.append("%s\nFile: %s\n\n%s\n\n" % ("=" * 78, place, text))
    with open(opts.template, encoding="utf-8") as f:
        template = f.read()
    with open(opts.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(template.replace("@NOTICES@", "".join(sections)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
