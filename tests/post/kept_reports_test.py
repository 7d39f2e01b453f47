"""Kept reports through the real program (the test build that records its
boxes): a report that cannot be sent for a reason that may pass waits in the
user's folder and goes out with the next run; the bounds, damaged files and
two runs at once.

Usage: kept_reports_test.py RUN_PREFIX PROGRAM UNKEPT PRODUCT [unittest args]
UNKEPT is the same program built without keeping reports; PRODUCT the
product name that names the folder. The folder's base is a temporary folder
of each test (postlib.Runner's state).
"""
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import postlib  # noqa: E402
from loopback import mail_port_for_post, port_in_use  # noqa: E402
from smtp_sink import Sink  # noqa: E402

RUNNER = PROGRAM = UNKEPT = PRODUCT = PORT = None

LOG = b"web/2031/ dialog SetupError: Error 1720. failed\r\n"
QUESTION = ("question", postlib.QUESTION_CAPTION, postlib.QUESTION_TEXT)
THANKS = ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT)
REFUSED = "internet.transport.connection_failed.connection_refused[connect() failed]"
KEPT_LINE = postlib.KEPT_LINE
DAY = 24 * 60 * 60
MAGIC = b"KEPT\r\n\x1a\n"


def kept_file(lines, kept_at=None, attempts=1, version=1):
    """A kept report's bytes, as post writes them."""
    kept_at = int(time.time()) if kept_at is None else kept_at
    out = MAGIC + struct.pack("<IqII", version, kept_at, attempts, len(lines))
    for line in lines:
        data = line.encode("ascii")
        out += struct.pack("<I", len(data)) + data
    return out + struct.pack("<I", zlib.crc32(out))


def read_kept(data):
    """(kept_at, attempts, lines) of a kept report's bytes."""
    assert data[:8] == MAGIC and struct.unpack("<I", data[-4:])[0] == zlib.crc32(data[:-4])
    version, kept_at, attempts, count = struct.unpack("<IqII", data[8:28])
    assert version == 1
    at, lines = 28, []
    for _ in range(count):
        (n,) = struct.unpack("<I", data[at:at + 4])
        lines.append(data[at + 4:at + 4 + n].decode("ascii"))
        at += 4 + n
    assert at == len(data) - 4
    return kept_at, attempts, lines


def message(subject):
    return ["Subject: " + subject, 'To: "Installation Support" <support@example.test>',
            "Content-Type: text/plain", "", "Kept body of " + subject]


class ScriptedServer:
    """An SMTP server on loopback that answers from a script: `greeting` as
    its first reply, `after_data` after the message's final dot, `delay`
    seconds after the dot. Serves connections side by side; `subjects` lists
    the Subject of each message whose data it read."""

    def __init__(self, port, greeting="220 scripted ESMTP", after_data="250 OK", delay=0.0):
        self.greeting, self.after_data, self.delay = greeting, after_data, delay
        self.listener = socket.create_server(("127.0.0.1", port))
        self.subjects = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._connection, args=(connection,), daemon=True).start()

    def _connection(self, connection):
        with connection:
            try:
                self._talk(connection.makefile("rb"), connection)
            except OSError:
                pass

    def _talk(self, reader, connection):
        connection.sendall(self.greeting.encode() + b"\r\n")
        if not self.greeting.startswith("220"):
            return
        while True:
            line = reader.readline()
            if not line:
                return
            verb = line[:4].upper()
            if verb == b"DATA":
                connection.sendall(b"354 go on\r\n")
                subject = None
                while True:
                    data = reader.readline()
                    if data in (b".\r\n", b""):
                        break
                    if subject is None and data.startswith(b"Subject: "):
                        subject = data[9:].rstrip(b"\r\n").decode("ascii")
                with self.lock:
                    self.subjects.append(subject)
                time.sleep(self.delay)
                connection.sendall(self.after_data.encode() + b"\r\n")
            elif verb == b"QUIT":
                connection.sendall(b"221 bye\r\n")
                return
            else:
                connection.sendall(b"250 fine\r\n")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        # shutdown wakes the thread blocked in accept, which close does not.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(timeout=30)


class KeptReports(unittest.TestCase):
    def setUp(self):
        self.assertFalse(port_in_use(PORT), f"nothing may listen on port {PORT} for this test")
        self.work = postlib.TempFolder()
        self.folder = self.work.__enter__()
        self.state = os.path.join(self.folder, "state")
        os.mkdir(self.state)
        if RUNNER.windows:
            self.reports = os.path.join(self.state, PRODUCT, "Reports")
        else:
            self.reports = os.path.join(self.state, PRODUCT.lower(), "reports")
        with open(os.path.join(self.folder, "install.txt"), "wb") as f:
            f.write(LOG)

    def tearDown(self):
        self.work.__exit__(None, None, None)

    def start_post(self, args, answers="", program=None, record="boxes.txt"):
        env = {"TW_UI_RECORD": RUNNER.native_path(os.path.join(self.folder, record)),
               "TW_UI_ANSWERS": answers, "LC_ALL": "C"}
        return RUNNER.with_state(self.state).start(program or PROGRAM, args, cwd=self.folder, env=env)

    def run_post(self, args, answers="", program=None):
        record = os.path.join(self.folder, "boxes.txt")
        if os.path.exists(record):
            os.remove(record)
        process = self.start_post(args, answers, program)
        process.communicate(timeout=300)
        return process.returncode, postlib.read_record(record)

    def kept(self):
        """The kept reports' file names, sorted."""
        if not os.path.isdir(self.reports):
            return []
        return sorted(name for name in os.listdir(self.reports) if name.endswith(".report"))

    def put(self, name, data):
        os.makedirs(self.reports, exist_ok=True)
        with open(os.path.join(self.reports, name), "wb") as f:
            f.write(data)

    def test_a_report_kept_while_the_server_is_down_goes_with_the_next_run(self):
        # The next run's own exit code does not matter: an ignored one sends
        # what is kept and nothing else; a failure sends the kept report
        # first, then asks about its own.
        for args, answers, boxes in ((["0"], "", []), (["1603"], "y", [QUESTION, THANKS])):
            with self.subTest(args=args):
                status, shown = self.run_post(["1603"], "y")
                self.assertEqual((status, shown),
                                 (0, [QUESTION, ("notice", postlib.FAILURE_CAPTION, REFUSED + "\n" + KEPT_LINE)]))
                (name,) = self.kept()
                with open(os.path.join(self.reports, name), "rb") as f:
                    kept_at, attempts, lines = read_kept(f.read())
                self.assertEqual(attempts, 1)
                self.assertLess(abs(kept_at - time.time()), 600)
                if not RUNNER.windows:
                    for path in (self.reports, os.path.dirname(self.reports)):
                        self.assertEqual(os.stat(path).st_mode & 0o777, 0o700, path)
                with Sink(PORT) as sink:
                    self.assertEqual(self.run_post(args, answers), (0, boxes))
                    messages = sink.wait_for(len(boxes) // 2 + 1, seconds=5)
                self.assertEqual(len(messages), len(boxes) // 2 + 1)
                # Exactly the message that was to go out, without asking.
                self.assertEqual(messages[0].lines(), lines)
                self.assertRegex(messages[0].header("Subject"), "^TW:2031  OS:")
                self.assertEqual(messages[0].body(), LOG)
                self.assertEqual(self.kept(), [])

    def test_replies_that_may_pass_keep_the_report_and_a_refusal_does_not(self):
        cases = [("421 busy, try later", "250 OK", True, r"^smtp\.temporary_failure\[421 "),
                 ("220 scripted ESMTP", "452 mailbox full", True, r"^smtp\.temporary_failure\[452 "),
                 ("220 scripted ESMTP", "550 no thanks", False, r"^smtp\.permanent_failure\[550 ")]
        for greeting, after_data, kept, error in cases:
            with self.subTest(greeting=greeting, after_data=after_data):
                for name in self.kept():
                    os.remove(os.path.join(self.reports, name))
                with ScriptedServer(PORT, greeting, after_data):
                    status, boxes = self.run_post(["1603"], "y")
                self.assertEqual((status, boxes[0]), (0, QUESTION))
                kind, caption, text = boxes[1]
                self.assertEqual((kind, caption), ("notice", postlib.FAILURE_CAPTION))
                self.assertRegex(text, error)
                # The box of a report that is not kept is the one from before.
                self.assertEqual(text.endswith("\n" + KEPT_LINE), kept, text)
                self.assertEqual(text.count("\n"), 1 if kept else 0)
                self.assertEqual(len(self.kept()), 1 if kept else 0)

    def test_the_bounds_drop_the_oldest_the_outdated_and_the_worn_out(self):
        now = int(time.time())
        # Ten kept already, the oldest first in time but not by name: the
        # eleventh, this run's own, pushes out the oldest by kept time.
        for i in range(10):
            self.put("%02d.report" % (9 - i), kept_file(message("old %d" % i), kept_at=now - 1000 + i))
        status, boxes = self.run_post(["1603"], "y")
        self.assertEqual(boxes[-1][2], REFUSED + "\n" + KEPT_LINE)
        names = self.kept()
        self.assertEqual(len(names), 10)
        self.assertNotIn("09.report", names)
        self.assertIn("00.report", names)
        for name in self.kept():
            os.remove(os.path.join(self.reports, name))

        # Age and attempts: beyond 30 days and at 5 attempts a report is
        # dropped unsent; below, it goes, oldest first.
        self.put("a.report", kept_file(message("31 days"), kept_at=now - 31 * DAY))
        self.put("b.report", kept_file(message("29 days"), kept_at=now - 29 * DAY))
        self.put("c.report", kept_file(message("five attempts"), kept_at=now - 10, attempts=5))
        self.put("d.report", kept_file(message("four attempts"), kept_at=now - 20, attempts=4))
        with Sink(PORT) as sink:
            self.assertEqual(self.run_post(["3010"]), (0, []))
            messages = sink.wait_for(2, seconds=5)
        self.assertEqual([m.header("Subject") for m in messages], ["29 days", "four attempts"])
        self.assertEqual(self.kept(), [])

    def test_a_failed_retry_counts_an_attempt_and_the_fifth_is_the_last(self):
        now = int(time.time())
        self.put("a.report", kept_file(message("first"), kept_at=now - 100, attempts=3))
        self.put("b.report", kept_file(message("second"), kept_at=now - 50, attempts=1))
        self.assertEqual(self.run_post(["1602"]), (0, []))
        # The server is down: the first one was tried and counted, the rest
        # wait without a try.
        counts = {}
        for name in self.kept():
            with open(os.path.join(self.reports, name), "rb") as f:
                counts[name] = read_kept(f.read())[1]
        self.assertEqual(counts, {"a.report": 4, "b.report": 1})
        self.assertEqual(self.run_post(["1602"]), (0, []))
        self.assertEqual(self.kept(), ["b.report"])

    def test_damaged_and_foreign_files_are_ignored_and_left_alone(self):
        good = kept_file(message("good"))
        flipped = bytearray(kept_file(message("flipped")))
        flipped[40] ^= 0x01
        others = {"truncated.report": good[:-9], "flipped.report": bytes(flipped),
                  "newer.report": kept_file(message("newer"), version=2),
                  "garbage.report": b"\x00" * 3 + b"KEPT" * 1000, "empty.report": b"",
                  "notes.txt": b"not a report at all", "good.report.tmp": good}
        for name, data in others.items():
            self.put(name, data)
        os.mkdir(os.path.join(self.reports, "folder.report"))
        self.put("good.report", good)
        with Sink(PORT) as sink:
            self.assertEqual(self.run_post(["0"]), (0, []))
            messages = sink.wait_for(1, seconds=5)
        self.assertEqual([m.header("Subject") for m in messages], ["good"])
        left = set(os.listdir(self.reports)) - {"lock"}
        self.assertEqual(left, set(others) | {"folder.report"})
        for name, data in others.items():
            with open(os.path.join(self.reports, name), "rb") as f:
                self.assertEqual(f.read(), data, name)

    def test_two_runs_at_once_send_each_report_once_and_lose_none(self):
        now = int(time.time())
        subjects = ["kept %d" % i for i in range(6)]
        for i, subject in enumerate(subjects):
            self.put("%d.report" % i, kept_file(message(subject), kept_at=now - 100 + i))
        # Half a second per message: the second run starts while the first
        # is still sending.
        with ScriptedServer(PORT, delay=0.5) as server:
            runs = [self.start_post(["0"], record="boxes%d.txt" % i) for i in range(2)]
            for run in runs:
                run.communicate(timeout=300)
                self.assertEqual(run.returncode, 0)
        self.assertEqual(sorted(server.subjects), subjects)
        self.assertEqual(self.kept(), [])
        # Two failing runs at once: each keeps its own report.
        runs = [self.start_post(["1603"], "y", record="boxes%d.txt" % i) for i in range(2)]
        for run in runs:
            run.communicate(timeout=300)
        self.assertEqual(len(self.kept()), 2)
        with Sink(PORT) as sink:
            self.assertEqual(self.run_post(["0"]), (0, []))
            self.assertEqual(len(sink.wait_for(2, seconds=5)), 2)
        self.assertEqual(self.kept(), [])

    def test_nothing_kept_leaves_the_run_as_before(self):
        # A run that sends, and a run with an ignored code, create nothing.
        with Sink(PORT) as sink:
            self.assertEqual(self.run_post(["1603"], "y"), (0, [QUESTION, THANKS]))
            self.assertEqual(len(sink.wait_for(1, seconds=5)), 1)
        self.assertEqual(self.run_post(["0"]), (0, []))
        self.assertEqual(os.listdir(self.state), [])

    def test_a_build_without_keeping_loses_the_report_as_before(self):
        status, boxes = self.run_post(["1603"], "y", program=UNKEPT)
        self.assertEqual((status, boxes), (0, [QUESTION, ("notice", postlib.FAILURE_CAPTION, REFUSED)]))
        self.assertEqual(os.listdir(self.state), [])
        # Nor does it send what a keeping build kept.
        self.put("a.report", kept_file(message("kept")))
        with Sink(PORT) as sink:
            self.assertEqual(self.run_post(["0"], program=UNKEPT), (0, []))
            self.assertEqual(sink.wait_for(1, seconds=1), [])
        self.assertEqual(self.kept(), ["a.report"])
        with open(UNKEPT, "rb") as f:
            self.assertNotIn(KEPT_LINE.encode(), f.read())
        with open(PROGRAM, "rb") as f:
            self.assertIn(KEPT_LINE.encode(), f.read())


if __name__ == "__main__":
    RUNNER = postlib.Runner(sys.argv[1].split(";") if sys.argv[1] else [])
    PROGRAM, UNKEPT, PRODUCT = sys.argv[2], sys.argv[3], sys.argv[4]
    PORT = mail_port_for_post()
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
