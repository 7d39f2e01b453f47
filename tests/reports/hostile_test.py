"""A support mailbox under attack, read by the command as a user runs it:
surrogates from UTF-7 and unicode-escape, punycode, markup, formula cells,
escape sequences and links in file names, a 200 MiB subject and a 500 MiB
body (made here, in a temporary folder), a worker killed during the run, a
message slower than its limit. The run ends with status 0, every good report
is counted, the page is whole, the CSV inert, and no process of the run
grows beyond the memory bound that the documentation states.

Usage: hostile_test.py [unittest args]
"""
import base64
import csv
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mailfixtures as fx  # noqa: E402

# The documented bound: no process of a run grows beyond this, whatever the
# mailbox holds (with the default --message-mib 32).
MEMORY_BOUND_MIB = 400
GOOD = "TW:5230  OS:10.0  ExitCode:1603 (Error:1720)"
MIB = 1024 * 1024


def good_reports(count, tag):
    return [(f"good-{tag}-{i}", fx.report(GOOD, fx.setup_log(extra=f"good {tag} {i}").encode())) for i in range(count)]


def hostile_mails():
    """Hostile mail that fits in memory: (name, bytes)."""
    surrogate_subject = "=?utf-7?q?TW:5230+2AA-?="
    return [
        ("utf7-body", fx.report("TW:5231  OS:10.0  ExitCode:1618", b"+2AA- lone surrogate\r\n", charset="utf-7")),
        ("escape-body", fx.report("TW:5231  OS:10.0  ExitCode:1618", b"\\ud800\r\n", charset="unicode-escape")),
        ("utf7-subject", fx.report(surrogate_subject, b"log\r\n")),
        ("escape-subject", fx.report("=?unicode-escape?q?TW:5230\\ud800?=", b"log\r\n")),
        ("punycode", fx.report("TW:5231  OS:10.0  ExitCode:1620", b"a" * 1_400_000 + b"-\r\n", charset="punycode")),
        ("markup", fx.report("TW:5230 <script>alert(1)</script>", b"<script>alert(2)</script>\r\n",
                             extra_headers=["Message-ID: <\"><script>alert(3)</script>@x>"])),
        ("formula", fx.report(GOOD, b"log\r\n", extra_headers=['Message-ID: =HYPERLINK("http://evil.example","x")'])),
        ("\x1b[2J\x1b]0;owned\x07name", fx.report(GOOD, b"log\r\n")),
        ("big-numbers", fx.report("TW:5230  OS:10.0  ExitCode:" + "9" * 5000, b"log\r\n")),
        ("user-mail", fx.report("TW: installation keeps failing", b"please help\r\n")),
    ]


def write_huge_subject(path, mib):
    """A message whose subject alone is mib MiB, written in pieces."""
    with open(path, "wb") as f:
        f.write(b"Received: from [192.0.2.9] by mx; Sat, 12 Dec 2026 15:21:34 +0000\r\nSubject: TW:5230  OS:10.0 <b>")
        piece = b"A" * MIB
        for _ in range(mib):
            f.write(piece)
        f.write(b"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64.b64encode(b"log\r\n") + b"\r\n")


def write_mbox_with_huge_body(path, mib, before, after):
    """An mbox: the good reports before, one report with a body of mib MiB
    of base64, the good reports after; written in pieces."""
    fx.write_mbox(path, before)
    line = base64.b64encode(b"x" * 57) + b"\n"
    with open(path, "ab") as f:
        f.write(b"From MAILER-DAEMON Sat Dec 12 15:21:34 2026\n")
        f.write(("Received: from [192.0.2.8] by mx; Sat, 12 Dec 2026 15:21:34 +0000\nSubject: " + GOOD
                 + "\nContent-Transfer-Encoding: base64\nContent-Type: text/plain; charset=utf-8\n\n").encode())
        block = line * (MIB // len(line))
        for _ in range(mib):
            f.write(block)
        f.write(b"\n")
    tail = path + ".tail"
    fx.write_mbox(tail, after)
    with open(path, "ab") as f, open(tail, "rb") as t:
        shutil.copyfileobj(t, f)
    os.remove(tail)


def run_measured(args, timeout=600):
    """Runs the command; (CompletedProcess, peak resident memory in MiB of
    the largest process of the run, workers included)."""
    measure = ("import resource, subprocess, sys; r = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, "
               "stderr=subprocess.PIPE); sys.stdout.buffer.write(r.stdout); sys.stderr.buffer.write(r.stderr); "
               "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss); sys.exit(r.returncode)")
    result = subprocess.run(["/usr/bin/python3", "-c", measure, "/usr/bin/python3", fx.TOOL] + list(args),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8", errors="replace",
                            timeout=timeout)
    out, _, peak = result.stdout.rstrip("\n").rpartition("\n")
    result.stdout = out
    return result, int(peak) / 1024


class HostileMailbox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tw-hostile-")
        maildir = fx.write_maildir(os.path.join(cls.folder, "Maildir"), good_reports(20, "maildir") + hostile_mails())
        new = os.path.join(maildir, "new")
        os.symlink(os.path.join(new, "loop-b"), os.path.join(new, "loop-a"))
        os.symlink(os.path.join(new, "loop-a"), os.path.join(new, "loop-b"))
        os.symlink("/etc/passwd", os.path.join(new, "outside"))
        write_huge_subject(os.path.join(new, "huge-subject"), 200)
        mbox = os.path.join(cls.folder, "support.mbox")
        write_mbox_with_huge_body(mbox, 500, good_reports(10, "before"), good_reports(10, "after"))
        cls.page, cls.csv = os.path.join(cls.folder, "r.html"), os.path.join(cls.folder, "r.csv")
        started = time.monotonic()
        cls.result, cls.peak = run_measured([maildir, mbox, "--jobs", "2", "--html", cls.page, "--csv", cls.csv])
        cls.seconds = time.monotonic() - started
        print(f"hostile mailbox: {cls.seconds:.1f} s, peak memory {cls.peak:.0f} MiB", file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_run_ends_well_and_counts_every_good_report(self):
        r = self.result
        self.assertEqual(r.returncode, 0, r.stderr)
        # 40 good reports, the formula and escape-named ones, the 500 MiB
        # body; from the fixtures' machine and the huge body's.
        row = next(line for line in r.stdout.splitlines() if line.split()[:4] == ["43", "2", "1603", "1720"])
        self.assertIn("TW:5230 x43", row)
        # The huge subject's message (all three bounds), the huge body, the
        # subject with a 5000-digit number.
        self.assertIn("reports read only in part: header block longer than 256 KiB: 1, message larger than the bytes "
                      "read of one message: 2, subject longer than 1000 characters: 2", r.stdout)
        self.assertIn("reports in an unknown charset", r.stdout)
        self.assertIn("skipped (could not be read): " + os.path.join(self.folder, "Maildir", "new", "outside"),
                      r.stdout)
        for stream in (r.stdout, r.stderr):
            self.assertNotRegex(stream, "[\x00-\x08\x0b-\x1f\x7f]")

    def test_the_page_is_whole_and_safe(self):
        with open(self.page, "rb") as f:
            data = f.read()
        text = data.decode("utf-8")  # strict: no lone surrogate got in
        self.assertTrue(text.endswith("</body></html>\n"))
        self.assertNotIn("<script", text)
        self.assertNotIn("<b>", text)
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", text)
        self.assertLess(len(data), 16 * MIB, "the huge subject and body are not echoed whole")

    def test_the_csv_is_inert(self):
        with open(self.csv, newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        ids = [row["message_id"] for row in rows if "HYPERLINK" in row["message_id"]]
        self.assertEqual(ids, ["'=HYPERLINK(\"http://evil.example\",\"x\")"])
        huge = next(row for row in rows if row["message"].endswith("huge-subject"))
        self.assertEqual(len(huge["subject"]), 1000)
        self.assertIn("subject of", huge["body_notes"])
        self.assertEqual(sum(1 for row in rows if row["setup_error"] == "1720"), 43)
        body = next(row for row in rows if row["machine"] == "192.0.2.8")
        self.assertRegex(body["body_notes"], r"message of 5242\d{5} bytes: its first 3355\d{4} bytes read")

    def test_memory_stays_within_the_bound(self):
        self.assertLess(self.peak, MEMORY_BOUND_MIB)


class Workers(fx.FolderTest):
    def children(self, pid):
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                return [int(p) for p in f.read().split()]
        except OSError:
            return []

    def test_a_killed_worker_is_noticed_and_its_messages_read_again(self):
        mbox = fx.write_mbox(os.path.join(self.folder, "support.mbox"), good_reports(3000, "k"))
        process = subprocess.Popen(["/usr/bin/python3", fx.TOOL, mbox, "--jobs", "2", "--csv",
                                    os.path.join(self.folder, "r.csv")],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
        killed = []
        deadline = time.monotonic() + 60
        while not killed and time.monotonic() < deadline and process.poll() is None:
            workers = self.children(process.pid)
            if len(workers) == 2:
                time.sleep(0.2)  # both have batches by now
                os.kill(workers[0], signal.SIGKILL)
                killed.append(workers[0])
            time.sleep(0.01)
        out, err = process.communicate(timeout=300)
        self.assertTrue(killed, "the run ended before a worker could be killed")
        self.assertEqual(process.returncode, 0, err)
        self.assertIn("3000 messages: 3000 reports in 1 groups", out)
        self.assertRegex(err, r"a worker process (died \(killed by SIGKILL\)|ended)")
        with open(os.path.join(self.folder, "r.csv"), newline="", encoding="utf-8") as f:
            names = [row["message"] for row in csv.DictReader(f)]
        self.assertEqual(names, [f"{mbox}#{n}" for n in range(1, 3001)], "every message once, in order")

    def test_a_message_slower_than_its_limit_is_skipped_and_named(self):
        slow = fx.report("TW:5231  OS:10.0  ExitCode:1618", b"+2AD-" * 4_000_000, charset="utf-7")
        maildir = fx.write_maildir(os.path.join(self.folder, "Maildir"), good_reports(30, "s") + [("slow", slow)])
        for jobs in ("1", "2"):
            with self.subTest(jobs=jobs):
                result = fx.run_tool(maildir, "--jobs", jobs, "--message-seconds", "0.3")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("31 messages: 30 reports in 1 groups", result.stdout)
                self.assertIn("took too long: 1", result.stdout)
                self.assertRegex(result.stderr, r"slow(:2,S)?: skipped: took longer than 0\.3 s")


if __name__ == "__main__":
    unittest.main(verbosity=2)
