"""One message read as a report (message, charsets, logtext): charsets and
encoded words from a mailbox anyone can write to, the bounds on a header,
dates that overflow, the machine that sent the report, the places where
post left text out of a log, and which lines of a log are marked.

Usage: message_test.py [unittest args]
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mailfixtures as fx  # noqa: E402
from tarnwick_reports import logtext, message  # noqa: E402
from tarnwick_reports.charsets import decode_words, mail_codec  # noqa: E402
from tarnwick_reports.mailbox import Mail  # noqa: E402

SUBJECT = "TW:5230  OS:10.0  ExitCode:1603 (Error:1720)"


def read(data):
    return message.read_report(Mail("test-mail", data, None))


def has_surrogate(text):
    return any(0xD800 <= ord(c) <= 0xDFFF for c in text)


class Charsets(unittest.TestCase):
    def test_bodies_in_real_and_hostile_charsets(self):
        # (charset, body bytes, the log read, whether the charset is unknown)
        table = [
            ("utf-8", "Caf\u00e9\r\n".encode(), "Caf\u00e9\r\n", False),
            ('"Windows-1252"', b"Caf\xe9 \x80\r\n", "Caf\u00e9 \u20ac\r\n", False),
            ("iso-8859-8-i", b"\xe0\r\n", "\u05d0\r\n", False),
            ("utf-16", "\ufefflog\r\n".encode("utf-16-le"), "log\r\n", False),
            # UTF-7 that decodes to a lone surrogate: replaced, never kept.
            ("utf-7", b"+2AA-\r\n", "\ufffd\r\n", False),
            # Python codecs that are no mail charsets: punycode decodes in
            # quadratic time, unicode-escape makes lone surrogates, hex and
            # zlib turn bytes into bytes.
            ("punycode", b"abc-\r\n", "abc-\r\n", True),
            ("unicode-escape", b"\\ud800\r\n", "\\ud800\r\n", True),
            ("hex", b"6869\r\n", "6869\r\n", True),
            ("zlib_codec", b"x\r\n", "x\r\n", True),
            ("x-tarnwick-unknown", b"caf\xe9\r\n", "caf\u00e9\r\n", True),
        ]
        for charset, body, log, unknown in table:
            with self.subTest(charset=charset):
                data = fx.report(SUBJECT, body, charset=charset.strip('"'))
                if charset.startswith('"'):
                    data = data.replace(b'charset="Windows-1252"', b"charset=\"Windows-1252\"")
                report, _ = read(data)
                mail = Mail("m", data, None)
                text, notes, _ = message.read_log(mail)
                self.assertEqual(text, log)
                self.assertFalse(has_surrogate(text))
                self.assertEqual(report.unknown_charset, unknown)
                self.assertEqual(any("unknown charset" in n for n in notes), unknown)

    def test_encoded_words(self):
        # (header text, decoded)
        table = [
            ("=?utf-8?q?Caf=C3=A9_au_lait?=", "Caf\u00e9 au lait"),
            ("=?UTF-8?B?Q2Fmw6k=?= =?utf-8?q?_noir?=", "Caf\u00e9 noir"),   # blanks between words go
            ("a =?iso-8859-1?q?=E9?= b", "a \u00e9 b"),
            ("=?utf-8*en?q?tagged?=", "tagged"),                           # RFC 2231 language
            ("=?punycode?q?abc-?=", "=?punycode?q?abc-?="),                # no mail charset: as written
            ("=?unicode-escape?q?\\ud800?=", "=?unicode-escape?q?\\ud800?="),
            ("=?utf-8?b?###?=", "=?utf-8?b?###?="),                       # damaged: as written
            ("=?utf-8?x?abc?=", "=?utf-8?x?abc?="),
            ("no words", "no words"),
        ]
        for text, decoded in table:
            with self.subTest(text=text):
                self.assertEqual(decode_words(text), decoded)
        # A surrogate from UTF-7 in a subject is replaced before anything shows it.
        report, _ = read(fx.report("=?utf-7?q?+2AA-?= TW:5230", b"log\r\n"))
        self.assertIsNone(report)
        msg, _, _ = message.parse_head(fx.report("=?utf-7?q?+2AA-?=", b"log\r\n"))
        self.assertEqual(message.header_text(msg, "Subject")[0], "\ufffd")

    def test_the_list_holds_only_codecs_python_has(self):
        for name in ("utf-8", "windows-1252", "shift_jis", "ks_c_5601-1987", "hz-gb-2312", "macintosh"):
            self.assertIsNotNone(mail_codec(name), name)
        self.assertIsNone(mail_codec("rot13"))
        self.assertIsNone(mail_codec(""))


class Bounds(unittest.TestCase):
    def test_a_long_subject_is_cut_and_counted(self):
        long_subject = SUBJECT + " <b>" + "A" * 200_000
        report, _ = read(fx.report(long_subject, b"log\r\n"))
        self.assertEqual(len(report.subject), message.MAX_HEADER_TEXT)
        self.assertGreater(report.subject_length, 200_000)
        self.assertIsNone(report.fields, "a cut subject is unreadable")
        self.assertEqual(report.bounds, ["subject length"])
        self.assertEqual(report.log_characters, len("log\r\n"), "the body is still read")

    def test_a_long_header_block_is_cut_and_the_body_still_read(self):
        # The headers after the cut (here the MIME headers) are not read;
        # the body still begins where the header block ends.
        extra = [f"X-Filler-{i}: " + "f" * 990 for i in range(400)]
        data = fx.report(SUBJECT, b"the log\r\n", extra_headers=extra)
        report, _ = read(data)
        self.assertEqual(report.bounds, ["header block"])
        self.assertEqual(message.read_log(Mail("m", data, None))[0], fx.base64_lines(b"the log\r\n") + "\r\n")
        self.assertIsNotNone(report.fields)

    def test_numbers_and_dates_that_overflow_keep_the_report(self):
        # (subject, Received date): the report is kept, unreadable or
        # dated otherwise, never dropped.
        table = [
            ("TW:5230  OS:10.0  ExitCode:" + "9" * 5000, "Sat, 12 Dec 2026 15:21:34 +0000"),
            (SUBJECT, "Fri, 31 Dec 9999 23:59:59 -2359"),
            (SUBJECT, "Mon, 1 Jan 0001 00:00:00 +2359"),
            (SUBJECT, "Sat, 99999999999999999999 Dec 2026 15:21:34 +0000"),
            (SUBJECT, "Sat, 12 Dec 99999999999999999999 15:21:34 +0000"),
        ]
        for subject, date in table:
            with self.subTest(subject=subject[:40], date=date):
                report, reason = read(fx.report(subject, b"log\r\n", date=date))
                self.assertIsNone(reason)
                self.assertIsNotNone(report)

    def test_the_client_address_of_the_newest_received_line(self):
        table = [
            ("Received: from [198.51.100.7] (localhost [198.51.100.7])\r\n\tby mx; Sat, 12 Dec 2026 15:21:34 +0000",
             "198.51.100.7"),
            ("Received: from pc.example (pc.example [IPv6:2001:DB8::1])\r\n\tby mx; Sat, 12 Dec 2026 15:21:34 +0000",
             "2001:db8::1"),
            ("Received: by mx.example [10.0.0.1]; Sat, 12 Dec 2026 15:21:34 +0000", ""),
            ("X-Other: 1", "192.0.2.1"),  # the newest Received line is then the older one
        ]
        for header, address in table:
            with self.subTest(header=header):
                data = (header + "\r\nReceived: from [192.0.2.1] by older\r\nSubject: " + SUBJECT
                        + "\r\n\r\nlog\r\n").encode()
                report, _ = read(data)
                self.assertEqual(report.machine, address)


def marker(n, m=10000000):
    return f"[... {n} bytes of the log left out here so that the report fits the mail size limit of {m} bytes ...]"


class LogText(unittest.TestCase):
    def test_places_where_post_left_text_out(self):
        # (log, markers, bytes left out)
        table = [
            ("begin\r\n" + marker(1234) + "\r\nend\r\n", 1, 1234),
            ("begin\n" + marker(5) + "\nmiddle\n" + marker(70000, 50000000) + "\nend\n", 2, 70005),
            (marker(1) + "\r\n", 1, 1),
            ("begin\r\n" + marker(7), 1, 7),
            # Text that only looks like a marker does not count.
            ("begin\r\nquoted: " + marker(99) + "\r\n", 0, 0),
            ("begin\r\n" + marker(99) + " and more\r\n", 0, 0),
            ("begin\r\n" + marker(0) + "\r\n", 0, 0),
            ("begin\r\n" + marker(12).replace("mail size", "mail-size") + "\r\n", 0, 0),
            ("begin\r\n " + marker(12) + "\r\n", 0, 0),
            ("", 0, 0),
        ]
        for log, markers, left_out in table:
            with self.subTest(log=log[:60]):
                cuts = logtext.cuts_of(log)
                self.assertEqual((cuts.markers, cuts.bytes_left_out), (markers, left_out))
        self.assertEqual(logtext.cuts_of(table[1][0]).limit, 50000000)

    def test_the_setup_error_text(self):
        table = [
            ("x\r\nAction 1: SetupError. dialog SetupError: Error 1720. There is  a problem.\r\nnext\r\n",
             "There is a problem."),
            ("dialog SetupError: Error 1720.\r\n", None),
            ("dialog SetupError without a dot\r\n", None),
            ("no error here\r\n", None),
            ("dialog SetupError: Error 1720. " + "long " * 100 + "\r\n", ("long " * 100).strip()[:200]),
        ]
        for log, text in table:
            with self.subTest(log=log[:50]):
                self.assertEqual(logtext.setup_error_text(log), text)

    def test_marked_lines(self):
        log = "\r\n".join([
            "start",
            "Prerequisite VC runtime: vcredist_x86.exe exited with exit code 0",
            "CustomAction returned 0 (exit status 0)",
            "filler 1", "filler 2", "filler 3", "filler 4",
            "Action 1: dialog SetupError: Error 1720. Broken.",
            "Action ended: INSTALL. Return value 3.",
            "MainEngineThread is returning 1603",
            "filler 5", "filler 6", "filler 7", "filler 8",
            marker(100),
            "end",
        ]) + "\r\n"
        lines, kinds = logtext.excerpt(log, 1603)
        marked = {n: kind for item in lines if item for n, _, kind in [item] if kind}
        self.assertEqual(marked, {8: "setup error", 9: "return value 3", 10: "exit code", 15: "left out"})
        self.assertEqual(kinds, ["exit code", "return value 3", "setup error"])
        self.assertNotIn(2, [item[0] for item in lines if item])


if __name__ == "__main__":
    unittest.main(verbosity=2)
