"""Runs a Windows test program of the build under Wine in a virtual X display
of its own, for tests of real windows; its exit status is the program's.

Usage: run_with_display.py RUN_PREFIX PROGRAM [ARGS...]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import postlib  # noqa: E402

if __name__ == "__main__":
    runner = postlib.Runner(sys.argv[1].split(";") if sys.argv[1] else []).for_display()
    with postlib.VirtualDisplay() as display:
        result = runner.run(sys.argv[2], sys.argv[3:], env=display.env, timeout=600)
    sys.stdout.buffer.write(result.stdout)
    sys.stderr.buffer.write(result.stderr)
    sys.exit(result.returncode)
