#!/usr/bin/python3
"""scripts/lib/bench_report.py on fixed figures: how rows compare ours with
the reference, the text and Markdown tables, the CSV files, and how the
table replaces its old copy in docs/benchmarks.md."""
import contextlib
import csv
import io
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts" / "lib"))
import bench_report  # noqa: E402

BEGIN, END = "<!-- bench:table:begin -->", "<!-- bench:table:end -->"


def sample_table():
    table = bench_report.figure_table()
    table.add("compute", "md5, 16 KiB", "native", 900.0, "MB/s", "higher", "OpenSSL MD5", 1000.0, 0.9, ">= 0.90x",
              note="a | b")
    table.add("installer", "Reader to setup start, 1 MiB", "native", 0.0125, "s", "lower", "md5sum + cp", 0.025,
              1 / 1.3, ">= 0.77x (1.3x time)")
    table.add("memory", "Reader peak RSS, 1 MiB", "native", 70.0, "MiB", "lower", "md5sum/cp", 2.0,
              goal_text="< 64 MiB", limit=64)
    table.add("mail", "lines of a log", "native", None, "s")
    with contextlib.redirect_stderr(io.StringIO()):
        table.miss("1.9 GiB setup file", "less than 12 GiB free")
    return table


class rows_and_tables(unittest.TestCase):
    def test_relative_speed_and_goals(self):
        rows = sample_table().rows
        # (relative speed, met) per row: rates higher-is-better, times
        # lower-is-better, memory by its limit alone, no figure no verdict.
        self.assertEqual([(r["relative"], r["met"]) for r in rows],
                         [(0.9, True), (2.0, True), (None, False), (None, None)])

    def test_number_forms(self):
        cases = [(None, "s", "-"), (5e-6, "s", "5.0 us"), (0.0125, "s", "12.5 ms"), (2.5, "s", "2.50 s"),
                 (1746.4, "MB/s", "1746 MB/s"), (24.44, "KiB", "24.4 KiB"), (4.141, "MiB", "4.14 MiB"),
                 (-150.0, "", "-150")]
        for value, unit, text in cases:
            self.assertEqual(bench_report.fmt(value, unit), text, (value, unit))

    def test_text_table(self):
        self.assertEqual(bench_report.table_lines(sample_table()), [
            "Figure                        Platform  Ours      Reference    Ref. value  Rel. speed  "
            "Goal                  Met",
            "----------------------------  --------  --------  -----------  ----------  ----------  "
            "--------------------  ---",
            "md5, 16 KiB                   native    900 MB/s  OpenSSL MD5  1000 MB/s   0.90x       "
            ">= 0.90x              yes",
            "Reader to setup start, 1 MiB  native    12.5 ms   md5sum + cp  25.0 ms     2.00x       "
            ">= 0.77x (1.3x time)  yes",
            "Reader peak RSS, 1 MiB        native    70.0 MiB  md5sum/cp    2.00 MiB    -           "
            "< 64 MiB              NO",
            "lines of a log                native    -         -            -           -           "
            "-                     -",
        ])

    def test_markdown_table(self):
        md = bench_report.table_lines(sample_table(), markdown=True)
        self.assertEqual(md[:2], [
            "| Figure | Platform | Ours | Reference | Ref. value | Rel. speed | Goal | Met | Note |",
            "|---|---|---|---|---|---|---|---|---|"])
        # A "|" in a cell must not split it.
        self.assertEqual(md[2], "| md5, 16 KiB | native | 900 MB/s | OpenSSL MD5 | 1000 MB/s | 0.90x | >= 0.90x | "
                                "yes | a \\| b |")
        self.assertEqual(md[5], "| lines of a log | native | - | - | - | - | - | - |  |")
        self.assertEqual(len(md), 6)

    def test_notes(self):
        self.assertEqual(bench_report.notes_of(sample_table(), "the machine"),
                         ["", "Machine: the machine", "Not measured: 1.9 GiB setup file: less than 12 GiB free"])


class files(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def test_figures_csv(self):
        path = self.dir / "figures.csv"
        bench_report.write_figures_csv(path, sample_table())
        with open(path, newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["group", "figure", "platform", "ours", "unit", "better", "reference",
                                   "reference_value", "relative_speed", "goal_relative_speed", "goal", "met", "note"])
        self.assertEqual(rows[1], ["compute", "md5, 16 KiB", "native", "900.0", "MB/s", "higher", "OpenSSL MD5",
                                   "1000.0", "0.9", "0.9", ">= 0.90x", "True", "a | b"])
        self.assertEqual(rows[4], ["mail", "lines of a log", "native", "", "s", "lower", "", "", "", "", "", "",
                                   ""])
        self.assertEqual(len(rows), 5)

    def test_installer_csv(self):
        path = self.dir / "installer.csv"
        bench_report.write_installer_csv(path, [dict(size="1 MiB", platform="native", to_setup=0.01, whole=0.02,
                                                     ref=0.03, rss=4.5, cpu=0.04, ref_cpu=0.05)])
        with open(path, newline="") as f:
            self.assertEqual(list(csv.reader(f)), [
                ["setup_size", "platform", "to_setup_s", "whole_run_s", "md5sum_cp_s", "peak_rss_mib",
                 "whole_run_cpu_s", "md5sum_cp_cpu_s"],
                ["1 MiB", "native", "0.01", "0.02", "0.03", "4.5", "0.04", "0.05"]])

    def test_docs_rewrite(self):
        docs = self.dir / "docs"
        docs.mkdir()
        # A page elsewhere that still carries the markers is not the table's
        # place: the table lives in docs/benchmarks.md alone.
        readme = self.dir / "README.md"
        old_readme = "# Title\n\nBefore.\n%s\n| old | table |\n%s\nAfter.\n" % (BEGIN, END)
        readme.write_text(old_readme)
        png, peers_png = self.dir / "bench.png", self.dir / "bench-peers.png"
        png.write_bytes(b"plot")
        peers_png.write_bytes(b"peers")
        md = ["| A |", "|---|", "| 1 |"]
        notes = ["", "Machine: m", "Not measured: x: y"]
        block = "%s\n| A |\n|---|\n| 1 |\n\n- Machine: m\n- Not measured: x: y\n%s" % (BEGIN, END)

        # No page yet: it is made with the table.
        bench_report.update_docs(docs, png, None, md, notes)
        self.assertEqual((docs / "benchmarks.md").read_text(), "\n" + block + "\n")
        self.assertEqual((docs / "bench.png").read_bytes(), b"plot")
        self.assertFalse((docs / "bench-peers.png").exists())
        self.assertEqual(readme.read_text(), old_readme)

        # A page without markers gets the table appended, its text kept.
        (docs / "benchmarks.md").write_text("# Benchmarks\n\nNo table yet.\n")
        bench_report.update_docs(docs, png, None, md, notes)
        self.assertEqual((docs / "benchmarks.md").read_text(), "# Benchmarks\n\nNo table yet.\n\n" + block + "\n")

        # The next run replaces the old table between the markers, keeps the
        # text around it and never appends again.
        page_path = docs / "benchmarks.md"
        page_path.write_text(page_path.read_text() + "After.\n")
        bench_report.update_docs(docs, png, peers_png, ["| B |", "|---|", "| 2 |"], notes)
        page = page_path.read_text()
        self.assertEqual(page.count(BEGIN), 1)
        self.assertIn("| 2 |", page)
        self.assertNotIn("| 1 |", page)
        self.assertTrue(page.startswith("# Benchmarks\n\nNo table yet.\n\n" + BEGIN))
        self.assertTrue(page.endswith(END + "\nAfter.\n"))
        self.assertEqual((docs / "bench-peers.png").read_bytes(), b"peers")
        self.assertEqual(readme.read_text(), old_readme)

    def test_page_without_markers(self):
        self.assertEqual(bench_report.with_table("", "T"), "\nT\n")
        # Only the begin marker: not a table place, the page is not cut.
        self.assertEqual(bench_report.with_table("a\n%s\nb\n" % BEGIN, "T"), "a\n%s\nb\n\nT\n" % BEGIN)


if __name__ == "__main__":
    unittest.main(verbosity=2)
