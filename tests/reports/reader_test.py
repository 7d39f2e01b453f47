"""The tarnwick-reports command on a support mailbox written here: reports,
spam, mail without MIME headers, a truncated base64 body, a non-UTF-8 and an
unknown charset, as a Maildir and as an mbox; its table, CSV and page, and
its options.

Usage: reader_test.py [unittest args]
"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mailfixtures as fx  # noqa: E402

def run_tool(*args):
    return subprocess.run(["/usr/bin/python3", fx.TOOL] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=300)


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


class Mailbox(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tw-reports-")
        self.mails = fx.mixed_mail()

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_on(self, *paths):
        csv_path, html_path = os.path.join(self.folder, "r.csv"), os.path.join(self.folder, "r.html")
        result = run_tool(*paths, "--csv", csv_path, "--html", html_path)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = {}
        for row in read_csv(csv_path):
            # A Maildir file is named after its fixture; an mbox message is
            # named by its number.
            name = row["message"].rsplit("/", 1)[-1]
            number = name.rpartition("#")[2]
            if number.isdigit():
                name = self.mails[int(number) - 1][0]
            else:
                name = name.split(".", 2)[-1].split(":")[0]
            rows[name] = row
        with open(html_path, encoding="utf-8") as f:
            page = f.read()
        return result.stdout, rows, page

    def check_table(self, out):
        lines = out.splitlines()
        rows = [re.split(r"\s{2,}", line.strip()) for line in lines[2:lines.index("")]]
        # Sorted by count; systems by frequency; first and last arrival in UTC.
        self.assertEqual(rows[0], ["5", "1", "1603", "1720", "TW:5230 x5", "10.0 x3, 6.1 x1, 6.3 x1",
                                   "2026-12-10 01:59:59 UTC", "2026-12-12 10:00:00 UTC"])
        self.assertEqual(rows[1][:5], ["4", "1", "1618", "-", "TW:5231 x4"])
        self.assertEqual(rows[2][:5], ["2", "1", "1603", "2350", "TW:NUL x2"])
        self.assertEqual(rows[3][:3], ["2", "1", "unreadable"])
        self.assertEqual(rows[4][:5], ["1", "1", "-1", "-", "TW:5231 x1"])
        self.assertEqual(len(rows), 5)
        self.assertIn("20 messages: 14 reports in 5 groups (2 with an unreadable subject), 6 other messages "
                      "skipped (no subject: 4, not a report: 2)", out)

    def test_maildir(self):
        maildir = fx.write_maildir(os.path.join(self.folder, "Maildir"), self.mails + [
            ("file-time", fx.report("TW:5231  OS:6.2  ExitCode:1618", b"log\r\n", delivered=False))])
        # The report without delivery headers is dated by its file.
        target = [n for n in os.listdir(os.path.join(maildir, "new")) + os.listdir(os.path.join(maildir, "cur"))
                  if "file-time" in n][0]
        path = os.path.join(maildir, "new" if os.path.exists(os.path.join(maildir, "new", target)) else "cur", target)
        os.utime(path, (1796000000, 1796000000))
        os.makedirs(os.path.join(maildir, "new", "a-folder"))  # not a message
        out, rows, page = self.run_on(maildir)
        self.assertIn("21 messages: 15 reports", out)
        self.assertEqual(rows["file-time"]["arrival_from"], "file time")
        self.assertEqual(rows["file-time"]["arrival"], "2026-11-30 00:53:20 UTC")
        self.check_rows(rows)
        self.assertIn("NEWEST LOG OF 1720", page)

    def test_mbox(self):
        mbox = fx.write_mbox(os.path.join(self.folder, "support.mbox"), self.mails)
        out, rows, page = self.run_on(mbox)
        self.check_table(out)
        self.check_rows(rows, line_end="\n")
        with open(mbox, "rb") as f:
            self.assertIn(b"\n>From here on", f.read())
        self.assertEqual(rows["damaged-2"]["arrival_from"], "mbox From line", "it has no Received header")
        self.assertEqual(rows["damaged-2"]["arrival"], "2026-12-12 15:21:34 UTC")

    def test_maildir_table(self):
        out, _, _ = self.run_on(fx.write_maildir(os.path.join(self.folder, "Maildir"), self.mails))
        self.check_table(out)

    def check_rows(self, rows, line_end="\r\n"):
        expected_log = fx.setup_log(product=0, error=2350, extra="Caf\u00e9 d\u00e9j\u00e0 vu")
        cp1252 = rows["nul-2350-a"]
        self.assertEqual(int(cp1252["log_characters"]), len(expected_log))
        self.assertEqual(cp1252["body_notes"], "")
        qp = rows["qp"]
        self.assertEqual(int(qp["log_lines"]), len(fx.setup_log(5231, 0, -1).splitlines()))
        self.assertEqual(qp["body_notes"], "")
        truncated = rows["truncated"]
        self.assertRegex(truncated["body_notes"], r"^(base64 cut off \([123] characters left over\))?$")
        whole = len(fx.setup_log(5231, 0, 1618))
        self.assertTrue(whole - 200 < int(truncated["log_characters"]) < whole, truncated)
        no_mime = rows["no-mime-report"]
        self.assertEqual((no_mime["log_lines"], no_mime["subject_readable"]), ("2", "yes"))
        # An mbox keeps LF line ends only; its ">From " quoting is undone.
        log = fx.NO_MIME_LOG if line_end == "\r\n" else fx.NO_MIME_LOG.replace(b"\r\n", b"\n")
        self.assertEqual(int(no_mime["log_characters"]), len(log))
        self.assertEqual(rows["unknown-charset"]["body_notes"],
                         "unknown charset 'x-tarnwick-unknown': read as iso-8859-1")
        self.assertEqual((rows["codec-charset"]["body_notes"], rows["codec-charset"]["log_lines"]),
                         ("unknown charset 'hex': read as iso-8859-1", "1"))
        for name in ("damaged-1", "damaged-2"):
            self.assertEqual(rows[name]["subject_readable"], "no")
        for name in ("spam", "no-mime-foreign", "no-subject", "garbage", "empty", "headerless"):
            self.assertNotIn(name, rows)
        first = rows["r1720-0"]
        self.assertEqual((first["product"], first["system"], first["exit_code"], first["setup_error"],
                          first["download_ip"], first["arrival"], first["arrival_from"]),
                         ("5230", "10.0", "1603", "1720", "203.0.113.7", "2026-12-10 08:00:00 UTC", "Received"))

    def test_page_shows_the_failing_step_of_the_newest_log(self):
        _, _, page = self.run_on(fx.write_maildir(os.path.join(self.folder, "Maildir"), self.mails))
        section = page[page.index('<section class="group" id="group-0">'):]
        section = section[:section.index("</section>")]
        # The first example is the newest report.
        section = section[section.index('<div class="example">'):]
        section = section[:section.index('<div class="example">', 1)]
        hits = re.findall(r'<span class="hit">\s*\d+  ([^<]*)</span>', section)
        self.assertEqual(len(hits), 3, section)
        self.assertIn("dialog SetupError: Error 1720.", hits[0])
        self.assertIn("Return value 3.", hits[1])
        self.assertIn("MainEngineThread is returning 1603", hits[2])
        # The excerpt is of the newest report (12 Dec 10:00 UTC), whose own
        # line shows in the full log behind one click.
        self.assertRegex(section, r"<details><summary>Full log \(\d+ lines\)</summary><pre class=\"full\">"
                                  r"[^<]*NEWEST LOG OF 1720")
        # Self-contained: no scripts, no links to elsewhere.
        self.assertNotIn("<script", page)
        self.assertNotRegex(page, r"(src|href)=\"(?!#)")
        # The windows-1252 log reads as text.
        self.assertIn("Caf\u00e9 d\u00e9j\u00e0 vu", page)

    def test_unreadable_mailboxes_are_errors_but_the_rest_is_read(self):
        maildir = fx.write_maildir(os.path.join(self.folder, "Maildir"), self.mails[:1])
        result = run_tool(os.path.join(self.folder, "missing.mbox"), self.folder, maildir)
        self.assertEqual(result.returncode, 1)
        self.assertIn("missing.mbox", result.stderr)
        self.assertIn("no Maildir", result.stderr)
        self.assertIn("1 messages: 1 reports in 1 groups", result.stdout)

    def test_an_empty_mbox_and_usage(self):
        empty = os.path.join(self.folder, "empty.mbox")
        open(empty, "wb").close()
        result = run_tool(empty)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("0 messages: 0 reports in 0 groups", result.stdout)
        self.assertEqual(run_tool().returncode, 2)
        for option in ("--csv", "--html"):
            result = run_tool(empty, option, os.path.join(self.folder, "missing", "out"))
            self.assertEqual(result.returncode, 1, option)
            self.assertIn("No such file or directory", result.stderr)


def marker(n, m=10000000):
    return f"[... {n} bytes of the log left out here so that the report fits the mail size limit of {m} bytes ...]"


class CutReports(fx.FolderTest):
    """Reports whose log post cut to fit the mail server's size limit."""

    def test_cut_reports_are_counted_and_shown(self):
        log = fx.setup_log(error=1720)
        cut = log.index("\r\n", 300) + 2
        head, tail = log[:cut], log[cut:]
        mails = [
            ("one-marker", fx.report("TW:5230  OS:10.0  ExitCode:1603 (Error:1720)",
                                     (head + marker(4000000) + "\r\n" + tail).encode(),
                                     date="Sat, 12 Dec 2026 10:00:00 +0000")),
            ("two-markers", fx.report("TW:5230  OS:10.0  ExitCode:1603 (Error:1720)",
                                      (head.replace("\r\n", "\n") + marker(100) + "\n" + tail.replace("\r\n", "\n")
                                       + marker(23) + "\nend\n").encode(), date="Sat, 12 Dec 2026 11:00:00 +0000")),
            ("lookalike", fx.report("TW:5230  OS:10.0  ExitCode:1618",
                                    (log + "user wrote: " + marker(5) + "\r\n").encode())),
            ("whole", fx.report("TW:5230  OS:10.0  ExitCode:1603 (Error:1720)", log.encode(),
                                date="Fri, 11 Dec 2026 10:00:00 +0000")),
        ]
        maildir = fx.write_maildir(os.path.join(self.folder, "Maildir"), mails)
        csv_path, html_path = os.path.join(self.folder, "r.csv"), os.path.join(self.folder, "r.html")
        result = fx.run_tool(maildir, "--csv", csv_path, "--html", html_path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 reports cut by post to fit the mail size limit (4000123 bytes of their logs left out)",
                      result.stdout)
        left_out = {row["message"].split(".", 2)[-1].split(":")[0]: row["log_bytes_left_out"]
                    for row in read_csv(csv_path)}
        self.assertEqual(left_out, {"one-marker": "4000000", "two-markers": "123", "lookalike": "", "whole": ""})
        with open(html_path, encoding="utf-8") as f:
            page = f.read()
        section = page[page.index('<section class="group" id="group-0">'):]
        section = section[:section.index("</section>")]
        self.assertIn('<span class="cut-mark">2 cut by post to fit the mail size limit</span>', section)
        # The newest example is the one with two markers; both are marked in
        # its excerpt. The other example shown, the first report, is whole.
        self.assertIn("cut by post: 123 bytes of the log left out in 2 places to fit the mail size limit of "
                      "10000000 bytes", section)
        self.assertEqual(len(re.findall(r'<span class="left-out">', section)), 2)
        self.assertNotIn("left-out", page[page.index('<section class="group" id="group-1">'):])


class Options(fx.FolderTest):
    def test_since_and_until(self):
        mails = [(f"d{day}", fx.report("TW:5230  OS:10.0  ExitCode:1603", b"log\r\n",
                                       date=f"{day:02} Dec 2026 12:00:00 +0000")) for day in range(1, 11)]
        maildir = fx.write_maildir(os.path.join(self.folder, "Maildir"), mails)
        # (options, reports counted)
        for options, counted in [((), 10), (("--since", "2026-12-04"), 7), (("--until", "2026-12-04"), 4),
                                 (("--since", "2026-12-03", "--until", "2026-12-05"), 3),
                                 (("--since", "2026-12-05T12:00:01"), 5)]:
            with self.subTest(options=options):
                result = fx.run_tool(maildir, *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"10 messages: {counted} reports", result.stdout)
                if counted < 10:
                    self.assertIn(f"{10 - counted} reports outside --since/--until left out", result.stdout)
        result = fx.run_tool(maildir, "--since", "yesterday")
        self.assertEqual(result.returncode, 2)
        self.assertIn("is no date", result.stderr)

    def test_subject_prefix(self):
        mails = [("ours", fx.report("TW:5230  OS:10.0  ExitCode:1603", b"log\r\n")),
                 ("theirs", fx.report("AB:77  OS:10.0  ExitCode:1603 (Error:1720)", b"log\r\n"))]
        maildir = fx.write_maildir(os.path.join(self.folder, "Maildir"), mails)
        result = fx.run_tool(maildir, "--subject-prefix", "AB")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 messages: 1 reports in 1 groups (0 with an unreadable subject), 1 other messages skipped",
                      result.stdout)
        self.assertIn("AB:77 x1", result.stdout)
        for bad in ("", "A B", "AB:", "x" * 33):
            self.assertEqual(fx.run_tool(maildir, "--subject-prefix", bad).returncode, 2, bad)

    def test_state_marks_groups_new_since_the_last_run(self):
        state = os.path.join(self.folder, "state.json")
        maildir = os.path.join(self.folder, "Maildir")
        html_path = os.path.join(self.folder, "r.html")
        fx.write_maildir(maildir, [("a", fx.report("TW:5230  OS:10.0  ExitCode:1603", b"log\r\n"))])
        first = fx.run_tool(maildir, "--state", state, "--html", html_path)
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn("first run with this state file", open(html_path, encoding="utf-8").read())
        fx.write_maildir(maildir, [("b", fx.report("TW:5231  OS:10.0  ExitCode:1618", b"log\r\n"))])
        second = fx.run_tool(maildir, "--state", state, "--html", html_path)
        self.assertEqual(second.returncode, 0, second.stderr)
        page = open(html_path, encoding="utf-8").read()
        new = re.findall(r'data-kind="new-since-last-run"><a href="#group-\d+">([^<]*)', page)
        self.assertEqual(new, ["ExitCode:1618"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
