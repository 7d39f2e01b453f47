"""Mail for the mailbox reader's tests: reports as post writes them and as
Postfix delivers them, and the other mail a support mailbox gets."""
import base64
import binascii
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOOL = os.path.join(ROOT, "tools", "reports", "tarnwick-reports")
MAILBOX = "install-support@tarnwick.example"


sys.path.insert(0, os.path.dirname(TOOL))


class FolderTest(unittest.TestCase):
    """A test with a temporary folder of its own, self.folder, removed
    afterwards."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tw-reports-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def run_tool(*args, timeout=300):
    """The command, as a user runs it: (status, standard output, standard
    error) as a CompletedProcess."""
    return subprocess.run(["/usr/bin/python3", TOOL] + [str(a) for a in args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, encoding="utf-8", errors="replace", timeout=timeout)


def setup_log(product=5230, error=1720, exit_code=1603, extra=""):
    """A setup log whose failing step the page is to show."""
    lines = ["=== Verbose logging started: 11.12.2026  09:14:02  Build type: SHIP UNICODE ===",
             f"Property(C): SOURCEURL = http://download.tarnwick.example/web/{product}/full"]
    lines += [f"MSI (c) (6C:48) [09:14:{i:02}:031]: Doing action: Step{i}" for i in range(12)]
    if error:
        lines.append(f"Action 09:14:08: SetupError. dialog SetupError: Error {error}. There is a problem "
                     f"with this Windows Installer package.")
    lines += [f"MSI (c) (6C:48) [09:14:08:{i:03}]: Rollback step {i}" for i in range(6)]
    lines.append("Action ended 09:14:09: INSTALL. Return value 3.")
    lines.append(f"MSI (c) (6C:48) [09:14:09:031]: MainEngineThread is returning {exit_code}")
    if extra:
        lines.append(extra)
    lines += [f"MSI (c) (6C:48) [09:14:10:{i:03}]: Cleanup {i}" for i in range(8)]
    return "\r\n".join(lines) + "\r\n"


def base64_lines(data):
    text = base64.b64encode(data).decode()
    return "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def report(subject, body, date="Sat, 12 Dec 2026 15:21:34 +0000", charset="utf-8", encoding="base64",
           delivered=True, mime=True, client="127.0.0.1", extra_headers=()):
    """A report's bytes. `body` is bytes in `charset`; `encoding` base64,
    quoted-printable or none."""
    head = []
    if delivered:
        head += ["Return-Path: <>", f"Delivered-To: {MAILBOX}",
                 f"Received: from [{client}] (localhost [{client}])",
                 "\tby mail.tarnwick.test (Postfix) with ESMTP id 056FFA7255D",
                 f"\tfor <{MAILBOX}>; {date}"]
    head += [f"Subject: {subject}", f'To: "Installation Support" <{MAILBOX}>'] + list(extra_headers)
    if mime:
        head += [f"Content-Transfer-Encoding: {encoding}", f'Content-Type: text/plain; charset="{charset}"']
    if encoding == "base64" and mime:
        text = base64_lines(body)
    elif encoding == "quoted-printable":
        text = "\r\n".join(binascii.b2a_qp(line).decode("ascii") for line in body.split(b"\r\n"))
    else:
        text = body.decode("latin-1")
    if not text.endswith("\r\n"):
        text += "\r\n"
    return ("\r\n".join(head) + "\r\n\r\n" + text).encode("latin-1")


SPAM = (b"Received: from spam.example by mail.tarnwick.test; Fri, 11 Dec 2026 10:00:00 +0000\r\n"
        b"From: Offers <offers@spam.example>\r\nSubject: =?utf-8?q?Cheap_watches_=E2=9C=93?=\r\n"
        b"MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
        b"--b1\r\nContent-Type: text/html\r\n\r\n<p>buy TW:5230 now</p>\r\n--b1--\r\n")
NO_MIME_FOREIGN = b"From: colleague@tarnwick.example\r\nSubject: lunch?\r\n\r\nAt noon.\r\n"
NO_SUBJECT = b"From: someone@example.org\r\nTo: support\r\n\r\nno subject here\r\n"
GARBAGE = b"\x00\xff\xfe binary junk without any header \x80\x81\r\n\r\n\x00"
# A line that begins with "From ", which an mbox must quote and give back.
NO_MIME_LOG = b"plain log\r\nFrom here on: Return value 3.\r\n"
HEADERLESS_REPORT_LOOKALIKE = b"TW:5230  OS:10.0  ExitCode:1603\r\nthis is a body line without headers\r\n"


def mixed_mail():
    """(name, bytes) of a support mailbox after a release, and what the
    reader must make of it (see the tests)."""
    mails = []
    # Five reports of 5230/1603/1720 on three systems over three days; the
    # newest one carries a line of its own.
    for n, (system, date) in enumerate([("10.0", "Thu, 10 Dec 2026 08:00:00 +0000"),
                                        ("6.1", "Fri, 11 Dec 2026 09:30:00 +0000"),
                                        ("10.0", "Sat, 12 Dec 2026 11:00:00 +0100"),
                                        ("6.3", "Wed, 09 Dec 2026 23:59:59 -0200"),
                                        ("10.0", "Fri, 11 Dec 2026 12:00:00 +0000")]):
        extra = "NEWEST LOG OF 1720" if n == 2 else f"older log {n}"
        mails.append((f"r1720-{n}", report(f"TW:5230  OS:{system}  ExitCode:1603 (Error:1720) "
                                           f"(download IP: 203.0.113.7)",
                                           setup_log(extra=extra).encode("utf-8"), date=date)))
    # Two of NUL/1603/2350, one of them in windows-1252 (a non-UTF-8 charset).
    mails.append(("nul-2350-a", report("TW:NUL  OS:6.1  ExitCode:1603 (Error:2350)",
                                       setup_log(product=0, error=2350, extra="Caf\u00e9 d\u00e9j\u00e0 vu")
                                       .encode("cp1252"), charset="windows-1252",
                                       date="Sat, 12 Dec 2026 10:00:00 +0000")))
    mails.append(("nul-2350-b", report("TW:NUL  OS:5.1  ExitCode:1603 (Error:2350)",
                                       setup_log(product=0, error=2350).encode("utf-8"),
                                       date="Fri, 11 Dec 2026 10:00:00 +0000")))
    # One of 5231/-1 without setup error, in quoted-printable.
    mails.append(("qp", report("TW:5231  OS:10.0  ExitCode:-1", setup_log(5231, 0, -1).encode("utf-8"),
                               encoding="quoted-printable", date="Sat, 12 Dec 2026 12:00:00 +0000")))
    # A truncated base64 body: the report counts, its log is what is left.
    whole = report("TW:5231  OS:10.0  ExitCode:1618", setup_log(5231, 0, 1618).encode("utf-8"),
                   date="Sat, 12 Dec 2026 13:00:00 +0000")
    mails.append(("truncated", whole[:len(whole) - 203]))
    # A report without MIME headers (forwarded by hand), and one in an
    # unknown charset.
    mails.append(("no-mime-report", report("TW:5231  OS:10.0  ExitCode:1618", NO_MIME_LOG,
                                           mime=False, date="Fri, 11 Dec 2026 13:00:00 +0000")))
    mails.append(("unknown-charset", report("TW:5231  OS:6.1  ExitCode:1618", b"caf\xe9 log\r\n",
                                            charset="x-tarnwick-unknown",
                                            date="Thu, 10 Dec 2026 13:00:00 +0000")))
    mails.append(("codec-charset", report("TW:5231  OS:6.1  ExitCode:1618", b"hex is no charset\r\n",
                                          charset="hex", date="Thu, 10 Dec 2026 13:00:00 +0000")))
    # Damaged subjects: kept as unreadable reports.
    mails.append(("damaged-1", report("TW:5230 OS:10.0 ExitCode:1603", b"log\r\n")))
    mails.append(("damaged-2", report("TW:5230  OS:10.0  ExitCode:1603 (Error:17", b"log\r\n", delivered=False)))
    # Everything else: skipped.
    mails += [("spam", SPAM), ("no-mime-foreign", NO_MIME_FOREIGN), ("no-subject", NO_SUBJECT),
              ("garbage", GARBAGE), ("empty", b""), ("headerless", HEADERLESS_REPORT_LOOKALIKE)]
    return mails


def write_maildir(folder, mails, mtime=None):
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    for i, (name, data) in enumerate(mails):
        path = os.path.join(folder, "new" if i % 2 else "cur", f"1797088{i:03}.M{i}P1.{name}" + ("" if i % 2 else ":2,S"))
        with open(path, "wb") as f:
            f.write(data)
        if mtime is not None:
            os.utime(path, (mtime, mtime))
    return folder


def write_mbox(path, mails):
    """An mbox as Debian's MDAs write it: a "From " line, the message with
    LF line ends and ">From " quoting, an empty line."""
    import re
    with open(path, "wb") as f:
        for name, data in mails:
            f.write(b"From MAILER-DAEMON Sat Dec 12 15:21:34 2026\n")
            text = data.replace(b"\r\n", b"\n")
            text = re.sub(rb"(?m)^(>*From )", rb">\1", text)
            f.write(text + (b"" if text.endswith(b"\n") else b"\n") + b"\n")
    return path
