#!/usr/bin/env python3
"""Runs a command as if its checkout lay below a folder that other users
cannot enter (a 0700 home, Debian's default, or a `mktemp -d` folder).

Usage: below_private_folder.py COMMAND [ARGS...]
Every "@PRIVATE@" in the arguments is replaced by a fresh 0700 folder in the
temporary folder, which is removed afterwards; the exit status is the
command's.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    private = tempfile.mkdtemp(prefix="tw-private-")
    try:
        os.chmod(private, 0o700)
        return subprocess.run([a.replace("@PRIVATE@", private) for a in argv[1:]]).returncode
    finally:
        shutil.rmtree(private, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
