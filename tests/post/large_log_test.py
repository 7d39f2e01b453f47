"""A large setup log through the report tool as a program (the test build
that records its boxes) against a real SMTP server on loopback: the user is
asked, the log arrives cut to the mail size limit with its beginning, its
failing lines and its end, and the program's peak memory stays within
three times the message it sent plus a constant, far below the log's size.

Usage: large_log_test.py RUN_PREFIX PROGRAM LOG_MIB [unittest args]
RUN_PREFIX is empty natively, the Wine runner (";"-separated) otherwise. The
mail server listens on a free port of this run, which the program takes
from TW_TEST_MAIL_PORT.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import postlib  # noqa: E402
from loopback import mail_port_for_post  # noqa: E402
from smtp_sink import Sink  # noqa: E402

RUNNER = PROGRAM = PORT = LOG_MIB = None
MiB = 1 << 20
# What the program needs besides the message's lines: its code, the chunk
# buffers of the reading, the C++ and system libraries, and natively the
# sanitizers' own memory (their quarantine of freed blocks is kept small).
CONSTANT_KIB = 64 * 1024

HEAD = (b"=== Verbose logging started: 11.12.2026  09:14:02  Build type: SHIP UNICODE ===\r\n"
        b"Property(C): SOURCEURL = http://download.tarnwick.example/web/5230/full\r\n")
LINE = (b"MSI (s) (A4:1C) [09:14:07:412]: Component: Tarnwick.Core; Installed: Absent; Request: Local; "
        b"Action: Local; Caf\xe9\r\n")
FAILING = (b"Action 09:14:07: SetupError. dialog SetupError: Error 1720. There is a problem.\r\n"
           b"Action ended 09:14:09: INSTALL. Return value 3.\r\n")
TAIL = b"MainEngineThread is returning 1603\r\n=== Logging stopped: 11.12.2026  09:14:10 ===\r\n"


def write_log(path, size):
    """HEAD, lines up to half the size, FAILING, lines, TAIL: `size` bytes."""
    block = LINE * 8192
    half = (size // 2 - len(HEAD)) // len(LINE)
    rest = (size - len(HEAD) - len(FAILING) - len(TAIL)) // len(LINE) - half
    with open(path, "wb") as f:
        f.write(HEAD)
        for count in (half, rest):
            for _ in range(count // 8192):
                f.write(block)
            f.write(LINE * (count % 8192))
            if count == half:
                f.write(FAILING)
        f.write(TAIL)
        f.write(b"." * (size - f.tell()))


class LargeLog(unittest.TestCase):
    def test_a_large_log_arrives_cut_and_memory_stays_bounded(self):
        size = LOG_MIB * MiB
        with postlib.TempFolder() as folder, Sink(PORT) as sink:
            log_path = os.path.join(folder, "install.txt")
            write_log(log_path, size)
            record = os.path.join(folder, "boxes.txt")
            # ASAN_OPTIONS matters natively only: a small quarantine of freed
            # blocks, which the sanitizer would otherwise keep (256 MiB).
            env = {"TW_UI_RECORD": RUNNER.native_path(record), "TW_UI_ANSWERS": "y", "LC_ALL": "C",
                   "ASAN_OPTIONS": "quarantine_size_mb=16"}
            process = RUNNER.start(PROGRAM, ["1603"], cwd=folder, env=env)
            process.stdin.close()
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            stderr = process.stderr.read().decode(errors="replace")
            process.stdout.close()
            process.stderr.close()
            self.assertEqual(process.returncode, 0, stderr)
            self.assertEqual(postlib.read_record(record),
                             [("question", postlib.QUESTION_CAPTION, postlib.QUESTION_TEXT),
                              ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT)])
            messages = sink.wait_for(1, seconds=30)
            self.assertEqual(len(messages), 1)
            message = messages[0]
            sent = len(message.data)

            body = message.body().decode("utf-8")
            markers = [m for m in postlib.CUT_MARKER.finditer(body)]
            self.assertTrue(markers)
            limit = int(markers[0].group(2))
            self.assertLessEqual(sent, limit)
            with open(log_path, "rb") as f:
                log = f.read().decode("cp1252")
            postlib.check_cut_log(log, body, limit)
            self.assertTrue(body.startswith(HEAD.decode()))
            self.assertTrue(body.endswith(log[log.rindex(TAIL.decode()):]))
            self.assertIn(FAILING.decode(), body)

            peak_kib = usage.ru_maxrss
            print("log %d MiB, message %d bytes, peak memory %d KiB" % (LOG_MIB, sent, peak_kib), file=sys.stderr)
            self.assertLess(peak_kib, 3 * sent // 1024 + CONSTANT_KIB)


if __name__ == "__main__":
    RUNNER = postlib.Runner(sys.argv[1].split(";") if sys.argv[1] else [])
    PROGRAM, LOG_MIB = sys.argv[2], int(sys.argv[3])
    PORT = mail_port_for_post()
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
