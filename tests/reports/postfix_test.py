"""Reports through a real mail server: a private Postfix instance on
loopback takes post's reports of an ANSI, a UTF-16 and a 5 MiB log and
delivers them into the support mailbox's Maildir, where Python's mail
parser (independent of post's own MIME code) reads them back, and
tarnwick-reports groups them. With STARTTLS offered (may) or required
(encrypt), a recording proxy between post and Postfix shows that no line
of the report crosses the wire in clear. A Postfix with its default size
limit takes logs too large for it cut to fit, and a log just below it
whole.

Usage: postfix_test.py RUN_PREFIX PROGRAM MAILBOX FOLDER [unittest args]
PROGRAM is post built for 127.0.0.1 with the recording user interface; the
instance listens on a free port, which post takes from TW_TEST_MAIL_PORT;
FOLDER (under the build folder) holds the instance's configuration, queue,
log and Maildir.
"""
import csv
import email.parser
import email.policy
import os
import re
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import mailfixtures as fx  # noqa: E402
import postlib  # noqa: E402
import tls_fixtures  # noqa: E402
from loopback import free_port, mail_port_for_post  # noqa: E402
from postfix_instance import DEFAULT_MESSAGE_SIZE_LIMIT, PostfixInstance  # noqa: E402
from recording_proxy import RecordingProxy  # noqa: E402

RUNNER = PROGRAM = PORT = MAILBOX = FOLDER = None

ANSI_LOG = (fx.setup_log(2031, 1720, 1603, extra="Caf\u00e9 d\u00e9j\u00e0 vu: \u20ac 5").encode("cp1252"))
UTF16_TEXT = fx.setup_log(0, 2350, -1, extra="Fehler beim Kopieren: Gr\u00fc\u00dfe \u2013 \u65e5\u672c")


def big_log():
    """A 5 MiB ANSI log: many lines, some with windows-1252 letters, the
    failing step near the end."""
    line = "MSI (s) (A4:1C) [09:14:07:412]: Component: Tarnwick.Core; Installed: Absent; Request: Local; " \
           "Action: Local; Caf\u00e9\r\n"
    head = fx.setup_log(5230, 0, 1603).split("Action ended")[0]
    tail = "Action ended 09:14:09: INSTALL. Return value 3.\r\nMainEngineThread is returning 1603\r\n"
    body = line * ((5 * 2**20 - len(head) - len(tail)) // len(line))
    text = head + body + tail
    data = text.encode("cp1252")
    return data + b"." * (5 * 2**20 - len(data))


class PostfixRoundTrip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(FOLDER, ignore_errors=True)
        cls.mta = PostfixInstance(FOLDER, PORT, MAILBOX)
        reports = [("ansi", ["1603"], ANSI_LOG), ("utf16", ["-1"], postlib.utf16le(UTF16_TEXT)),
                   ("big", ["1603"], big_log())]
        results, cls.files = cls.deliver(cls.mta, [(log, args) for _, args, log in reports])
        cls.sent = [(name, args, log, result) for (name, args, log), result in zip(reports, results)]

    @classmethod
    def tearDownClass(cls):
        cls.mta.stop()

    @classmethod
    def deliver(cls, mta, reports):
        """Starts mta, has post send each (log bytes, arguments) of
        `reports` and waits for their delivery. Returns post's (status,
        boxes) for each, and the delivered files; mta is stopped when
        anything fails."""
        # A test that cannot start Postfix fails here, with the reason.
        mta.start()
        try:
            results = [cls.send(log, args) for log, args in reports]
            return results, mta.wait_for(len(reports), seconds=120)
        except BaseException:
            mta.stop()
            raise

    @classmethod
    def send(cls, log, args):
        with postlib.TempFolder() as folder:
            with open(os.path.join(folder, "install.txt"), "wb") as f:
                f.write(log)
            record = os.path.join(folder, "boxes.txt")
            result = RUNNER.run(PROGRAM, args, cwd=folder, timeout=600,
                                env={"TW_UI_RECORD": RUNNER.native_path(record), "TW_UI_ANSWERS": "y",
                                     "LC_ALL": "C"})
            return result.returncode, postlib.read_record(record)

    def delivered(self):
        messages = []
        for path in self.files:
            with open(path, "rb") as f:
                messages.append((path, email.parser.BytesParser(policy=email.policy.default).parse(f)))
        # In the order sent: each log has its own exit code or size.
        return sorted(messages, key=lambda m: m[1]["Date"].datetime)

    def test_post_reports_sending(self):
        for name, _, _, (status, boxes) in self.sent:
            with self.subTest(name=name):
                self.assertEqual(status, 0)
                self.assertEqual(boxes[-1], ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT),
                                 self.mta.log_text())

    def test_every_report_arrives_whole(self):
        self.assertEqual(len(self.files), 3, self.mta.log_text())
        expected = {"ansi": ("TW:2031", "1603", "(Error:1720)", ANSI_LOG.decode("cp1252")),
                    "utf16": ("TW:NUL", "-1", "(Error:2350)", "\ufeff" + UTF16_TEXT),
                    "big": ("TW:5230", "1603", None, big_log().decode("cp1252"))}
        seen = set()
        for path, msg in self.delivered():
            subject = msg["Subject"]
            match = re.fullmatch(r"(TW:\w+)  OS:\d+\.\d+  ExitCode:(-?\d+)( \(Error:\d+\))?"
                                 r" \(download IP: 127\.0\.0\.1\)", subject)
            self.assertIsNotNone(match, subject)
            name = next(n for n, e in expected.items()
                        if e[:2] == match.group(1, 2) and (e[2] is None) == (match.group(3) is None))
            seen.add(name)
            with self.subTest(name=name):
                (to,) = msg["To"].addresses
                self.assertEqual((to.display_name, to.addr_spec), ("Installation Support", MAILBOX))
                with open(path, "rb") as f:
                    self.assertIn(f'\nTo: "Installation Support" <{MAILBOX}>\n'.encode(), f.read())
                self.assertEqual(msg.get_content_type(), "text/plain")
                self.assertEqual(msg.get_content_charset(), "utf-8")
                self.assertEqual(msg["Content-Transfer-Encoding"], "base64")
                self.assertEqual(msg.defects, [])
                # Postfix's own headers: delivered here, received from post.
                self.assertEqual(msg["Delivered-To"], MAILBOX)
                self.assertIn("(Postfix) with ESMTP", msg["Received"])
                self.assertEqual(msg["Return-Path"], "<>")
                text = msg.get_payload(decode=True).decode("utf-8")
                self.assertEqual(text, expected[name][3])
        self.assertEqual(seen, set(expected))
        self.assertGreater(max(os.path.getsize(p) for p in self.files), 5 * 2**20 * 4 // 3)

    def test_tarnwick_reports_groups_what_arrived(self):
        csv_path = os.path.join(FOLDER, "reports.csv")
        result = subprocess.run(["/usr/bin/python3", fx.TOOL, self.mta.maildir, "--csv", csv_path,
                                 "--html", os.path.join(FOLDER, "reports.html")],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("3 messages: 3 reports in 3 groups (0 with an unreadable subject), 0 other messages skipped",
                      result.stdout)
        with open(csv_path, newline="", encoding="utf-8") as f:
            rows = sorted(csv.DictReader(f), key=lambda r: r["product"])
        # The byte-order mark is no part of the log's text.
        self.assertEqual([(r["product"], r["exit_code"], r["setup_error"], r["download_ip"], r["arrival_from"],
                           int(r["log_characters"]), r["body_notes"]) for r in rows],
                         [("2031", "1603", "1720", "127.0.0.1", "Received", len(ANSI_LOG), ""),
                          ("5230", "1603", "", "127.0.0.1", "Received", len(big_log()), ""),
                          ("NUL", "-1", "2350", "127.0.0.1", "Received", len(UTF16_TEXT), "")])


class PostfixTls(unittest.TestCase):
    """post (built with the default policy, opportunistic) through a
    recording proxy on post's port to a Postfix on a port of its own."""

    @classmethod
    def setUpClass(cls):
        cls.certificates_folder = os.path.join(FOLDER, "certificates")
        shutil.rmtree(cls.certificates_folder, ignore_errors=True)
        cls.certs = tls_fixtures.Certificates(cls.certificates_folder)

    def report_through_proxy(self, level):
        """Sends ANSI_LOG through the proxy to a Postfix with the TLS level
        (None: no STARTTLS); returns (post's boxes, the client's bytes, the
        delivered message, Postfix's log)."""
        folder = os.path.join(FOLDER, f"tls-{level}")
        shutil.rmtree(folder, ignore_errors=True)
        tls = (level, *self.certs.self_signed) if level else None
        with PostfixInstance(folder, free_port(), MAILBOX, tls=tls) as mta, RecordingProxy(PORT, mta.port) as proxy:
            status, boxes = PostfixRoundTrip.send(ANSI_LOG, ["1603"])
            self.assertEqual(status, 0)
            files = mta.wait_for(1, seconds=60)
            self.assertEqual(len(files), 1, mta.log_text())
            with open(files[0], "rb") as f:
                message = email.parser.BytesParser(policy=email.policy.default).parse(f)
            return boxes, proxy.client_bytes(), message, mta.log_text()

    def body_lines(self):
        return [line.encode() for line in fx.base64_lines(ANSI_LOG.decode("cp1252").encode("utf-8")).split("\r\n")]

    def test_report_is_encrypted_when_postfix_offers_or_requires_tls(self):
        for level in ("may", "encrypt"):
            with self.subTest(level=level):
                boxes, wire, message, log = self.report_through_proxy(level)
                self.assertEqual(boxes[-1], ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT), log)
                self.assertIn("TLS connection established", log)
                self.assertIn(b"STARTTLS\r\n", wire)
                for line in self.body_lines():
                    self.assertNotIn(line, wire)
                self.assertNotIn(b"MAIL FROM", wire)
                self.assertEqual(message.get_payload(decode=True).decode("utf-8"), ANSI_LOG.decode("cp1252"))

    def test_without_tls_the_proxy_sees_the_report(self):
        # The proxy's own check: in clear, the body lines are on the wire.
        boxes, wire, message, log = self.report_through_proxy(None)
        self.assertEqual(boxes[-1], ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT), log)
        self.assertNotIn(b"STARTTLS", wire)
        for line in self.body_lines():
            self.assertIn(line, wire)
        self.assertIn(b"MAIL FROM: <> SIZE=", wire)


# The beginning, the failing step (in the middle) and the end of sized_log().
SIZED_HEAD = ("=== Verbose logging started: 11.12.2026  09:14:02  Build type: SHIP UNICODE ===\r\n"
              "Property(C): SOURCEURL = http://download.tarnwick.example/web/5230/full\r\n")
SIZED_FAILING = ("Action 09:14:08: SetupError. dialog SetupError: Error 1720. There is a problem with this "
                 "Windows Installer package.\r\nAction ended 09:14:09: INSTALL. Return value 3.\r\n")
SIZED_TAIL = ("MSI (c) (6C:48) [09:14:09:031]: MainEngineThread is returning 1603\r\n"
              "=== Logging stopped: 11.12.2026  09:14:10 ===\r\n")


def sized_log(mib):
    """An ANSI log of about `mib` MiB: its head, lines with a windows-1252
    letter each, the failing step in the middle, and its end."""
    size = mib * 2**20
    line = "MSI (s) (A4:1C) [09:14:07:412]: Component: Tarnwick.Core; Installed: Absent; Request: Local; " \
           "Action: Local; Caf\u00e9\r\n"
    fixed = len(SIZED_HEAD) + len(SIZED_FAILING) + len(SIZED_TAIL)
    count = (size - fixed) // len(line)
    dots = "." * max(0, size - fixed - count * len(line) - 2) + "\r\n"
    return SIZED_HEAD + line * (count // 2) + SIZED_FAILING + line * (count - count // 2) + dots + SIZED_TAIL


def log_of(text, logs):
    """The one of `logs` ({key: log text}) that a report's text stands for:
    the log itself, or the log cut to Postfix's limit."""
    for key, log in logs.items():
        if text == log:
            return key
        try:
            postlib.check_cut_log(log, text, DEFAULT_MESSAGE_SIZE_LIMIT)
            return key
        except AssertionError:
            pass
    return None


class PostfixSizeLimit(unittest.TestCase):
    """Postfix with its default message_size_limit, which its EHLO reply
    announces: logs whose report would be larger arrive cut, with their
    beginning, their failing lines and their end; one just below arrives
    whole."""

    SIZES_MIB = (7, 8, 12, 50)

    @classmethod
    def setUpClass(cls):
        folder = os.path.join(FOLDER, "size-limit")
        shutil.rmtree(folder, ignore_errors=True)
        cls.mta = PostfixInstance(folder, PORT, MAILBOX, message_size_limit=DEFAULT_MESSAGE_SIZE_LIMIT)
        logs = [sized_log(mib) for mib in cls.SIZES_MIB]
        results, cls.files = PostfixRoundTrip.deliver(cls.mta, [(log.encode("cp1252"), ["1603"]) for log in logs])
        cls.sent = {mib: (log, result) for mib, log, result in zip(cls.SIZES_MIB, logs, results)}

    @classmethod
    def tearDownClass(cls):
        cls.mta.stop()

    def test_every_report_arrives_whole_or_cut_to_the_limit(self):
        self.assertEqual(len(self.files), len(self.SIZES_MIB), self.mta.log_text())
        self.assertNotIn("message file too big", self.mta.log_text())
        bodies = {}
        logs = {mib: log for mib, (log, _) in self.sent.items()}
        for path in self.files:
            with open(path, "rb") as f:
                message = email.parser.BytesParser(policy=email.policy.default).parse(f)
            self.assertRegex(message["Subject"], r"^TW:5230  OS:\d+\.\d+  ExitCode:1603 \(Error:1720\)")
            self.assertEqual(message.defects, [])
            text = message.get_payload(decode=True).decode("utf-8")
            bodies[log_of(text, logs)] = text
        for mib in self.SIZES_MIB:
            log, (status, boxes) = self.sent[mib]
            with self.subTest(mib=mib):
                self.assertEqual(status, 0)
                self.assertEqual(boxes[-1], ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT))
                text = bodies.get(mib)
                self.assertIsNotNone(text, "no report of the %d MiB log arrived" % mib)
                if mib == 7:
                    self.assertEqual(text, log)
                    continue
                self.assertTrue(postlib.CUT_MARKER.search(text))
                self.assertTrue(text.startswith(SIZED_HEAD))
                self.assertIn(SIZED_FAILING, text)
                self.assertTrue(text.endswith(SIZED_TAIL))


if __name__ == "__main__":
    RUNNER = postlib.Runner(sys.argv[1].split(";") if sys.argv[1] else [])
    PROGRAM, MAILBOX, FOLDER = sys.argv[2], sys.argv[3], sys.argv[4]
    PORT = mail_port_for_post()
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
