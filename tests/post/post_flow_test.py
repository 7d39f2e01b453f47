"""The report tool's whole flow, run as a program (the test build that
records its boxes), against a real SMTP server on loopback.

Usage: post_flow_test.py RUN_PREFIX PROGRAM MAILBOX UNLIMITED [unittest args]
RUN_PREFIX is empty natively, the Wine runner (";"-separated) otherwise;
UNLIMITED is the same program built with the mail size limit 0. The mail
server listens on a free port of this run, which the programs take from
TW_TEST_MAIL_PORT.
"""
import os
import platform
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import postlib  # noqa: E402
from loopback import mail_port_for_post, port_in_use  # noqa: E402
from smtp_sink import Sink  # noqa: E402

RUNNER = PROGRAM = PORT = MAILBOX = UNLIMITED = None

# A realistic piece of setup log: the product number comes from the web/
# address, the error number from the SetupError dialog line.
ANSI_LOG = (b"=== Verbose logging started: 11.12.2026  09:14:02  Build type: SHIP UNICODE ===\r\n"
            b"Property(C): SOURCEURL = http://download.tarnwick.example/web/2031/full\r\n"
            b"Property(C): ProductVersion = 5.2.3.1\r\n"
            b"Action 09:14:07: SetupError. dialog SetupError: Error 1720. There is a problem "
            b"with this Windows Installer package.\r\n"
            b"Caf\xe9 d\xe9j\xe0 vu: 1603\r\n")
ANSI_TEXT = ANSI_LOG.decode("cp1252")

UTF16_TEXT = ("Property(S): ProductVersion = 5.2.3.1\r\n"
              "Action: dialog SetupError: Error 2350. Fehler beim Kopieren: Grüße\r\n")


def os_field():
    if RUNNER.windows:
        return r"\d+\.\d+"
    major, minor = platform.release().split(".")[:2]
    return re.escape(f"{int(major)}.{int(re.match(r'[0-9]+', minor).group())}")


class Flow(unittest.TestCase):
    def run_post(self, folder, args, log=None, answers="", env=None, program=None):
        if log is not None:
            with open(os.path.join(folder, "install.txt"), "wb") as f:
                f.write(log)
        record = os.path.join(folder, "boxes.txt")
        full_env = {"TW_UI_RECORD": RUNNER.native_path(record), "TW_UI_ANSWERS": answers,
                    "LC_ALL": "C"}
        full_env.update(env or {})
        # Reports it keeps stay in the test's folder.
        runner = RUNNER.with_state(os.path.join(folder, "state"))
        result = runner.run(program or PROGRAM, args, cwd=folder, env=full_env)
        return result.returncode, postlib.read_record(record)

    def assert_report(self, message, subject_pattern, log_text):
        # Envelope: the null sender (aiosmtpd writes it "<>"), the support
        # mailbox, the greeting name.
        self.assertEqual(message.mail_from, "<>")
        self.assertEqual(message.rcpt_tos, [MAILBOX])
        self.assertEqual(message.helo, "installer")
        names = [name for name, _ in message.headers()]
        self.assertEqual(names, ["Subject", "To", "Content-Transfer-Encoding", "Content-Type"])
        self.assertRegex(message.header("Subject"), "^" + subject_pattern + "$")
        self.assertEqual(message.header("To"), f'"Installation Support" <{MAILBOX}>')
        self.assertEqual(message.header("Content-Transfer-Encoding"), "base64")
        self.assertEqual(message.header("Content-Type"), 'text/plain; charset="utf-8"')
        body = message.body_lines()
        self.assertTrue(all(len(line) == 76 for line in body[:-1]), body)
        self.assertTrue(0 < len(body[-1]) <= 76)
        self.assertEqual(message.body(), log_text.encode("utf-8"))

    def test_ignored_codes_do_nothing(self):
        # An install.txt is there: the ignored codes must not even read it.
        for args in (["0"], ["1602"], ["3010"], ["0abc"], ["abc"], [], [" 0"]):
            with self.subTest(args=args), postlib.TempFolder() as folder:
                status, boxes = self.run_post(folder, args, log=ANSI_LOG, answers="y")
                self.assertEqual((status, boxes), (0, []))

    def test_exit_code_with_a_leading_blank(self):
        # Natively a single argument is the command-line text as it stands:
        # the blank is skipped and 1603 is reported. Wine hands the Windows
        # program the argument in quotes, '" 1603"', which reads as 0 there,
        # as it would on Windows.
        expected = [] if RUNNER.windows else [("question", postlib.QUESTION_CAPTION, postlib.QUESTION_TEXT)]
        with postlib.TempFolder() as folder:
            status, boxes = self.run_post(folder, [" 1603"], log=ANSI_LOG, answers="n")
            self.assertEqual((status, boxes), (0, expected))

    def test_log_sizes_and_a_missing_log(self):
        cases = [(None, 1, []), (b"ab", 0, []),
                 (b"abc", 0, [("question", postlib.QUESTION_CAPTION, postlib.QUESTION_TEXT)])]
        for log, status, boxes in cases:
            with self.subTest(log=log), postlib.TempFolder() as folder:
                self.assertEqual(self.run_post(folder, ["1603"], log=log, answers="n"), (status, boxes))

    def test_ansi_report_arrives(self):
        with Sink(PORT) as sink, postlib.TempFolder() as folder:
            status, boxes = self.run_post(folder, ["1603"], log=ANSI_LOG, answers="y")
            self.assertEqual(status, 0)
            self.assertEqual(boxes, [("question", postlib.QUESTION_CAPTION, postlib.QUESTION_TEXT),
                                     ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT)])
            messages = sink.wait_for(1, seconds=5)
            self.assertEqual(len(messages), 1)
            self.assert_report(
                messages[0],
                re.escape("TW:2031  OS:") + os_field() +
                re.escape("  ExitCode:1603 (Error:1720) (download IP: 127.0.0.1)"),
                ANSI_TEXT)

    def test_utf16_reports_with_and_without_byte_order_mark(self):
        for bom in (True, False):
            with self.subTest(bom=bom), Sink(PORT) as sink, postlib.TempFolder() as folder:
                status, boxes = self.run_post(folder, ["-1"], log=postlib.utf16le(UTF16_TEXT, bom),
                                              answers="y")
                self.assertEqual(status, 0)
                self.assertEqual(boxes[-1], ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT))
                messages = sink.wait_for(1, seconds=5)
                self.assertEqual(len(messages), 1)
                self.assert_report(
                    messages[0],
                    re.escape("TW:523  OS:") + os_field() +
                    re.escape("  ExitCode:-1 (Error:2350) (download IP: 127.0.0.1)"),
                    ("\ufeff" if bom else "") + UTF16_TEXT)

    def test_a_log_too_large_for_the_servers_size_is_cut_to_it(self):
        # The server announces SIZE 65536; a log of about 200 KB arrives cut
        # to it, its size announced on MAIL FROM.
        log = ANSI_LOG + b"MSI (s) (A4:1C) [09:14:07:412]: Component: Tarnwick.Core; Caf\xe9\r\n" * 3000
        with Sink(PORT, data_size_limit=65536) as sink, postlib.TempFolder() as folder:
            status, boxes = self.run_post(folder, ["1603"], log=log, answers="y")
            self.assertEqual((status, boxes[-1]), (0, ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT)))
            (message,) = sink.wait_for(1, seconds=5)
            self.assertEqual(message.mail_options, ["SIZE=%d" % len(message.data)])
            self.assertLessEqual(len(message.data), 65536)
            self.assertRegex(message.header("Subject"), "^TW:2031  OS:")
            body = message.body().decode("utf-8")
            kept = postlib.check_cut_log(log.decode("cp1252"), body, 65536)
            self.assertTrue(body.startswith(ANSI_TEXT))
            self.assertTrue(kept[-1].endswith("Caf\u00e9\r\n"))

    def test_without_a_size_limit_the_log_goes_whole_and_no_size_is_announced(self):
        # The build with the mail size limit 0, as the report tool was: the
        # server's SIZE is not looked at, so its limit strikes after the
        # upload; a server with room takes the whole log.
        log = ANSI_LOG + b"MSI (s) (A4:1C) [09:14:07:412]: Component: Tarnwick.Core; Caf\xe9\r\n" * 3000
        with postlib.TempFolder() as folder:
            with Sink(PORT, data_size_limit=65536) as sink:
                status, boxes = self.run_post(folder, ["1603"], log=log, answers="y", program=UNLIMITED)
                self.assertEqual(sink.wait_for(1, seconds=1), [])
            self.assertEqual(status, 0)
            self.assertEqual(boxes[-1][:2], ("notice", postlib.FAILURE_CAPTION))
            self.assertRegex(boxes[-1][2], r"^smtp\.permanent_failure\[552 ")
            with Sink(PORT) as sink:
                status, boxes = self.run_post(folder, ["1603"], log=log, answers="y", program=UNLIMITED)
                (message,) = sink.wait_for(1, seconds=5)
            self.assertEqual((status, boxes[-1]), (0, ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT)))
            self.assertEqual(message.mail_options, [])
            self.assertEqual(message.body(), log.decode("cp1252").encode("utf-8"))

    def test_answer_no_sends_nothing(self):
        with Sink(PORT) as sink, postlib.TempFolder() as folder:
            status, boxes = self.run_post(folder, ["1603"], log=ANSI_LOG, answers="n")
            self.assertEqual((status, boxes),
                             (0, [("question", postlib.QUESTION_CAPTION, postlib.QUESTION_TEXT)]))
            self.assertEqual(sink.wait_for(1, seconds=1), [])

    def test_refused_connection_is_reported(self):
        self.assertFalse(port_in_use(PORT), f"nothing may listen on port {PORT} for this test")
        with postlib.TempFolder() as folder:
            status, boxes = self.run_post(folder, ["1603"], log=ANSI_LOG, answers="y")
            self.assertEqual(status, 0)
            self.assertEqual(boxes, [
                ("question", postlib.QUESTION_CAPTION, postlib.QUESTION_TEXT),
                ("notice", postlib.FAILURE_CAPTION,
                 "internet.transport.connection_failed.connection_refused[connect() failed]" +
                 postlib.kept_line_after_failure())])

    def test_log_rejected_by_the_code_page_is_shown_before_any_question(self):
        # Shift JIS (code page 932) as the ANSI code page, from a locale made
        # for the test: the lead byte 0x81 followed by a blank is no
        # character there, so setting the body fails before the question,
        # and the outermost handler shows the error.
        with postlib.TempFolder() as locales, postlib.TempFolder() as folder:
            made = subprocess.run(["localedef", "--no-warnings=ascii", "-i", "ja_JP", "-f", "SHIFT_JIS",
                                   os.path.join(locales, "ja_JP.SJIS")],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(made.returncode, 0, "localedef (Debian package locales): " + made.stdout.decode())
            # LeakSanitizer would count what glibc keeps of a LOCPATH locale.
            env = {"LOCPATH": locales, "LC_ALL": "ja_JP.SJIS", "ASAN_OPTIONS": "detect_leaks=0"}
            with Sink(PORT) as sink:
                status, boxes = self.run_post(folder, ["1603"], log=b"web/1/ \x81\x20 broken", answers="y",
                                              env=env)
                self.assertEqual(sink.wait_for(1, seconds=1), [])
            self.assertEqual(status, 0)
            self.assertEqual(boxes, [("notice", postlib.FAILURE_CAPTION, "unicode.unmappable_character[]")])

if __name__ == "__main__":
    RUNNER = postlib.Runner(sys.argv[1].split(";") if sys.argv[1] else [])
    PROGRAM, MAILBOX, UNLIMITED = sys.argv[2], sys.argv[3], sys.argv[4]
    PORT = mail_port_for_post()
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
