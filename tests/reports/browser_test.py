"""The report page as a person sees it: tarnwick-reports writes the page of a
support mailbox, headless Chromium (Debian's package) renders it; the test
reads the rendered DOM (--dump-dom) for the groups, their counts and the
marked lines, and for what changed at the top of the page of a realistic
mailbox of 2,000 reports over 30 days (a spike, a rising error, an error new
in the latest version, one gone from it, one new since the last run); it
keeps a screenshot of that page under the build folder (the picture of the
documentation).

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
import trendfixtures as tf  # noqa: E402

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
        self.findings = []  # (kind, text) of the list of what changed
        self.svg = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "svg":
            self.svg = attrs.get("class", "bars")
        if tag in ("br", "meta", "rect", "link", "img", "polyline"):
            if tag == "rect" and self.svg == "bars":
                self.bars += 1
            return
        kind = None
        if tag == "li" and attrs.get("data-kind"):
            kind = "finding"
            self.findings.append((attrs["data-kind"], ""))
        elif tag == "section" and attrs.get("class") == "changes":
            pass
        elif tag == "section":
            self.sections.append({"heading": "", "hits": [], "full": ""})
        elif tag == "h2" and self.sections and self.in_tag("section"):
            kind = "heading"
        elif tag == "span" and attrs.get("class") == "hit" and self.sections:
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
        if tag == "svg":
            self.svg = None
        while self.stack:
            t, _ = self.stack.pop()
            if t == tag:
                break

    def handle_data(self, data):
        for _, kind in reversed(self.stack):
            if kind == "finding":
                self.findings[-1] = (self.findings[-1][0], self.findings[-1][1] + data)
            elif kind == "heading":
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


def write_page(folder, name, mails, *runs):
    """Writes the mailbox and runs the tool once per list of extra options
    (the last run writes the page); returns the page's file URL."""
    maildir = fx.write_maildir(os.path.join(folder, name), mails)
    page = os.path.join(folder, name + ".html")
    for options in runs or ([],):
        result = subprocess.run(["/usr/bin/python3", fx.TOOL, maildir, "--html", page] + list(options),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
        assert result.returncode == 0, result.stderr
    return "file://" + page


def rendered(url):
    result = chromium("--dump-dom", url)
    assert result.returncode == 0, result.stderr.decode(errors="replace")[-2000:]
    dom = Dom()
    dom.feed(result.stdout.decode("utf-8"))
    return dom


def screenshot(url, shot, height):
    if os.path.exists(shot):
        os.remove(shot)
    result = chromium("--hide-scrollbars", f"--window-size=1100,{height}", "--screenshot=" + shot, url)
    assert result.returncode == 0, result.stderr.decode(errors="replace")[-2000:]
    with open(shot, "rb") as f:
        png = f.read()
    return png


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.url = write_page(FOLDER, "Maildir", fx.mixed_mail())

    def test_rendered_page_shows_groups_counts_and_failing_lines(self):
        dom = rendered(self.url)
        headings = [" ".join(s["heading"].split()) for s in dom.sections]
        problem = " — There is a problem with this Windows Installer package."
        self.assertEqual(headings, ["5 x ExitCode:1603 Error:1720" + problem + "gone from TW:5231",
                                    "4 x ExitCode:1618new in TW:5231",
                                    "2 x ExitCode:1603 Error:2350" + problem,
                                    "2 x unreadable subject", "1 x ExitCode:-1new in TW:5231"])
        table = [row[:3] for row in dom.rows if len(row) == 8]
        self.assertEqual(table, [["5", "1", "ExitCode:1603  Error:1720gone from TW:5231"],
                                 ["4", "1", "ExitCode:1618new in TW:5231"], ["2", "1", "ExitCode:1603  Error:2350"],
                                 ["2", "1", "unreadable subject"], ["1", "1", "ExitCode:-1new in TW:5231"]])
        first = dom.sections[0]
        self.assertEqual(len(first["hits"]), 6, "the newest and the first report of the group")
        self.assertIn("dialog SetupError: Error 1720.", first["hits"][0])
        self.assertIn("Return value 3.", first["hits"][1])
        self.assertIn("MainEngineThread is returning 1603", first["hits"][2])
        self.assertIn("NEWEST LOG OF 1720", first["full"])
        self.assertIn("Caf\u00e9 d\u00e9j\u00e0 vu", dom.sections[2]["full"])
        # One bar per group, and one per system of each readable group.
        self.assertEqual(dom.bars, 5 + (3 + 2 + 2 + 1))


class ChangesAtTheTop(unittest.TestCase):
    """The realistic mailbox, read once up to day 19 with a state file and
    then whole: the page's top section names each planted change."""

    @classmethod
    def setUpClass(cls):
        state = os.path.join(FOLDER, "state.json")
        until = str(tf.day(19))
        cls.url = write_page(FOLDER, "Realistic", tf.realistic_mailbox(), ["--state", state, "--until", until],
                             ["--state", state])

    def test_the_top_names_each_planted_change(self):
        dom = rendered(self.url)
        found = {}
        for kind, text in dom.findings:
            found.setdefault(kind, []).append(" ".join(text.split()))

        def group(key):
            exit_code, error = key
            return f"ExitCode:{exit_code}  Error:{error}" if error else f"ExitCode:{exit_code}"
        self.assertEqual(set(found), {"new-since-last-run", "new-in-latest", "gone-from-latest", "spike", "rising"})
        for kind, key in [("new-since-last-run", tf.NEW_IN_LATEST), ("new-in-latest", tf.NEW_IN_LATEST),
                          ("gone-from-latest", tf.GONE), ("spike", tf.SPIKE), ("rising", tf.RISING)]:
            with self.subTest(kind=kind):
                self.assertEqual(len(found[kind]), 1, found[kind])
                self.assertTrue(found[kind][0].startswith(" ".join(group(key).split()) + " — "), found[kind])
        spike = found["spike"][0]
        self.assertRegex(spike, r": 1[34]\d of 169 reports from 2026-11-27 to 2026-11-29")
        self.assertRegex(found["rising"][0], r"from about [2-7] to (2\d|30) a day")
        self.assertEqual(len(dom.sections), 13)

    def test_screenshot(self):
        shot = os.path.join(FOLDER, "reports-page.png")
        png = screenshot(self.url, shot, 1400)
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
        self.assertEqual((width, height), (1100, 1400))
        print(f"screenshot: {shot}")


if __name__ == "__main__":
    FOLDER = sys.argv[1]
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(FOLDER)
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
