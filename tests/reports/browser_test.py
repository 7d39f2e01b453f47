"""The report page as a person sees it: tarnwick-reports writes the page of a
support mailbox, headless Chromium (Debian's package) renders it; the test
reads the rendered DOM (--dump-dom) for the groups, their counts and the
marked lines, and keeps a screenshot under the build folder.

Usage: browser_test.py FOLDER [unittest args]
"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mailfixtures as fx  # noqa: E402

FOLDER = None
CHROMIUM = "/usr/bin/chromium"


def chromium(*args, timeout=180):
    if not os.path.exists(CHROMIUM):
        raise RuntimeError("Chromium is not installed (Debian package chromium)")
    profile = tempfile.mkdtemp(prefix="tw-chromium-")
    try:
        # Nothing may reach the network: the page is a local file, and the
        # browser's own background services are off.
        return subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                               "--no-first-run", "--disable-background-networking", "--disable-component-update",
                               "--disable-sync", "--disable-extensions", "--user-data-dir=" + profile] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


class Dom(html.parser.HTMLParser):
    """The rendered page's text by element: the heading of each group
    section, the table rows, the marked log lines, the bars."""

    def __init__(self):
        super().__init__()
        self.stack, self.sections, self.rows, self.bars = [], [], [], 0
        self.texts = {}

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("br", "meta", "rect", "link", "img"):
            if tag == "rect":
                self.bars += 1
            return
        kind = None
        if tag == "section":
            self.sections.append({"heading": "", "hits": [], "full": ""})
        elif tag == "h2" and self.sections and self.in_tag("section"):
            kind = "heading"
        elif tag == "span" and attrs.get("class") == "hit":
            kind = "hit"
            self.sections[-1]["hits"].append("")
        elif tag == "pre" and attrs.get("class") == "full":
            kind = "full"
        elif tag == "tr":
            self.rows.append([])
        elif tag == "td":
            kind = "cell"
            self.rows[-1].append("")
        self.stack.append((tag, kind))

    def in_tag(self, name):
        return any(t == name for t, _ in self.stack)

    def handle_endtag(self, tag):
        while self.stack:
            t, _ = self.stack.pop()
            if t == tag:
                break

    def handle_data(self, data):
        for _, kind in reversed(self.stack):
            if kind == "heading":
                self.sections[-1]["heading"] += data
            elif kind == "hit":
                self.sections[-1]["hits"][-1] += data
            elif kind == "full":
                self.sections[-1]["full"] += data
            elif kind == "cell":
                self.rows[-1][-1] += data
            else:
                continue
            break


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(FOLDER, ignore_errors=True)
        os.makedirs(FOLDER)
        maildir = fx.write_maildir(os.path.join(FOLDER, "Maildir"), fx.mixed_mail())
        cls.page = os.path.join(FOLDER, "reports.html")
        result = subprocess.run(["/usr/bin/python3", fx.TOOL, maildir, "--html", cls.page],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
        assert result.returncode == 0, result.stderr
        cls.url = "file://" + cls.page

    def test_rendered_page_shows_groups_counts_and_failing_lines(self):
        result = chromium("--dump-dom", self.url)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace")[-2000:])
        dom = Dom()
        dom.feed(result.stdout.decode("utf-8"))
        headings = [" ".join(s["heading"].split()) for s in dom.sections]
        self.assertEqual(headings, ["5 x TW:5230 ExitCode:1603 Error:1720", "4 x TW:5231 ExitCode:1618",
                                    "2 x TW:NUL ExitCode:1603 Error:2350", "2 x unreadable subject",
                                    "1 x TW:5231 ExitCode:-1"])
        table = [row[:2] for row in dom.rows if row]
        self.assertEqual(table, [["5", "TW:5230  ExitCode:1603  Error:1720"], ["4", "TW:5231  ExitCode:1618"],
                                 ["2", "TW:NUL  ExitCode:1603  Error:2350"], ["2", "unreadable subject"],
                                 ["1", "TW:5231  ExitCode:-1"]])
        first = dom.sections[0]
        self.assertEqual(len(first["hits"]), 3)
        self.assertIn("dialog SetupError: Error 1720.", first["hits"][0])
        self.assertIn("Return value 3.", first["hits"][1])
        self.assertIn("MainEngineThread is returning 1603", first["hits"][2])
        self.assertIn("NEWEST LOG OF 1720", first["full"])
        self.assertIn("Caf\u00e9 d\u00e9j\u00e0 vu", dom.sections[2]["full"])
        # One bar per group, and one per system of each readable group.
        self.assertEqual(dom.bars, 5 + (3 + 2 + 2 + 1))

    def test_screenshot(self):
        shot = os.path.join(FOLDER, "reports-page.png")
        if os.path.exists(shot):
            os.remove(shot)
        result = chromium("--hide-scrollbars", "--window-size=1100,1400", "--screenshot=" + shot, self.url)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace")[-2000:])
        with open(shot, "rb") as f:
            png = f.read()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
        self.assertEqual((width, height), (1100, 1400))
        print(f"screenshot: {shot}")


if __name__ == "__main__":
    FOLDER = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
