#!/usr/bin/env python3
"""Checks who may include whom, from the #include lines of the sources.

    check_layering.py ROOT

Rules (a file below the first folder may not include a file below any of
the others):
  varrow/           - nothing of the programs or tools: reader/, post/,
                      tools/, tests/, bench/, fuzz/
  reader/archive/   - nothing of the installer's state, extraction or
                      driver: only the format itself and varrow/
  tools/chunkpack/  - nothing of the installer's state, extraction or
                      driver: reader/state/, reader/extraction/ and the
                      driver's files in reader/ itself

Prints one line per offending include ("FILE:LINE: includes HEADER: RULE")
and exits 1 when there is any; 0 with a count of the files checked
otherwise.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCES = {".h", ".hpp", ".inc", ".cpp", ".cc", ".c"}


def installer_only(header):
    """The installer's state, extraction and driver."""
    if header.startswith(("reader/state/", "reader/extraction/")):
        return True
    # Files directly in reader/ are the driver's (driver.h, launch.h, ...).
    return header.startswith("reader/") and header.count("/") == 1


RULES = [
    ("varrow/", "varrow includes no program's file",
     lambda h: h.startswith(("reader/", "post/", "tools/", "tests/", "bench/", "fuzz/"))),
    ("reader/archive/", "the archive format includes nothing of the installer's state or extraction",
     lambda h: installer_only(h) or h.startswith(("post/", "tools/", "varrow/ui/"))),
    ("tools/chunkpack/", "chunkpack includes nothing of the installer's state or extraction",
     installer_only),
]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = Path(sys.argv[1])
    faults = []
    checked = 0
    for folder, rule, forbidden in RULES:
        base = root / folder
        if not base.is_dir():
            print("check_layering: no folder %s below %s" % (folder, root), file=sys.stderr)
            return 2
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            checked += 1
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if m and forbidden(m.group(1)):
                    faults.append("%s:%d: includes %s: %s" % (path.relative_to(root), number, m.group(1), rule))
    for f in faults:
        print(f)
    if faults:
        return 1
    print("layering holds in %d files" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
