"""The subjects that post writes, read back: every combination of their
fragments written by post's own subject builder (natively, or the Windows
build under Wine), foreign and damaged subjects, and another product's
prefix.

Usage: subject_test.py RUN_PREFIX SUBJECT_TOOL [unittest args]
RUN_PREFIX is empty natively, the Wine runner (";"-separated) otherwise.
"""
import itertools
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "reports"))
from tarnwick_reports import subject as tool  # noqa: E402

PREFIX = SUBJECT_TOOL = None


def native_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\") if PREFIX else path


class Subjects(unittest.TestCase):
    written = None

    def post_subjects(self):
        """(case, subject) for every combination, the subjects written by
        post's own subject builder (once for both tests that read them)."""
        if Subjects.written is None:
            Subjects.written = self.write_subjects()
        return Subjects.written

    def write_subjects(self):
        # Product (a number, negative, the largest, 0 for TW:NUL), the system
        # (an unsigned major that "%i" writes negative included), exit codes
        # of both signs, the setup error (0 leaves the fragment out) and the
        # download address (empty leaves it out).
        products = [5230, -5, 2147483647, 0]
        systems = [(10, 0), (6, 1), (4294967295, 2)]
        exit_codes = [1603, -1, -2147483648, 0]
        errors = [1720, -123, 0]
        addresses = ["203.0.113.7", "-"]
        cases = list(itertools.product(products, systems, exit_codes, errors, addresses))
        with tempfile.TemporaryDirectory() as folder:
            case_file, out_file = os.path.join(folder, "cases.txt"), os.path.join(folder, "subjects.txt")
            with open(case_file, "w") as f:
                for product, (major, minor), exit_code, error, address in cases:
                    f.write(f"{product} {major} {minor} {exit_code} {error} {address}\n")
            result = subprocess.run(PREFIX + [SUBJECT_TOOL, native_path(case_file), native_path(out_file)],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
            self.assertEqual(result.returncode, 0, result.stdout)
            with open(out_file, encoding="ascii") as f:
                subjects = f.read().splitlines()
        self.assertEqual(len(subjects), len(cases))
        return list(zip(cases, subjects))

    def test_every_fragment_combination_post_builds(self):
        self.check_readable(self.post_subjects(), "TW")

    def test_another_prefix(self):
        # Another product's post writes "AB:" where ours writes "TW:"; the
        # rest keeps its form. With --subject-prefix AB those are read and
        # ours are no reports.
        cases = [(case, "AB:" + subject[len("TW:"):]) for case, subject in self.post_subjects()]
        self.check_readable(cases, "AB")
        for _, subject in cases[:5]:
            self.assertFalse(tool.is_report_subject(subject))
            self.assertFalse(tool.is_report_subject("TW:" + subject[3:], "AB"))
        self.assertTrue(tool.is_report_subject("AB:5230 OS:10.0", "AB"))
        self.assertIsNone(tool.parse_subject("AB:5230  OS:10.0  ExitCode:1603", "A."), "a prefix is no pattern")

    def check_readable(self, cases, prefix):
        shapes = set()
        for (product, (major, minor), exit_code, error, address), subject in cases:
            with self.subTest(subject=subject):
                self.assertTrue(tool.is_report_subject(subject, prefix))
                fields = tool.parse_subject(subject, prefix)
                self.assertIsNotNone(fields, "post's subject must be readable")
                self.assertEqual(fields.product, "NUL" if product == 0 else product)
                self.assertEqual(fields.system, f"{major - 2**32 if major >= 2**31 else major}.{minor}")
                self.assertEqual(fields.exit_code, exit_code)
                self.assertEqual(fields.error, error or None)
                self.assertEqual(fields.ip, "" if address == "-" else address)
                shapes.add((fields.product == "NUL", fields.error is None, fields.ip == ""))
        self.assertEqual(len(shapes), 8, "every combination of the optional fragments")

    def test_foreign_and_damaged_subjects(self):
        # (subject, is it a report at all, can its fields be read)
        table = [
            ("TW:5230  OS:10.0  ExitCode:1603 (Error:1720) (download IP: 203.0.113.7)", True, True),
            ("TW:NUL  OS:5.1  ExitCode:3", True, True),
            ("TW:5230 OS:10.0 ExitCode:1603", True, False),              # single blanks
            ("TW:0  OS:10.0  ExitCode:1603", True, False),               # post writes TW:NUL for 0
            ("TW:05230  OS:10.0  ExitCode:1603", True, False),           # "%i" writes no leading zero
            ("TW:5230  OS:10.0  ExitCode:1603 (Error:0)", True, False),  # error 0 has no fragment
            ("TW:5230  OS:10.0  ExitCode:1603 (download IP: 203.0.113.7) (Error:1720)", True, False),
            ("TW:5230  OS:10.0  ExitCode:1603 (download IP: 300.0.113.7)", True, False),
            ("TW:5230  OS:10.0  ExitCode:1603 (download IP: example.com)", True, False),
            ("TW:5230  OS:10.0  ExitCode:2147483648", True, False),      # beyond 32 bits
            ("TW:5230  OS:10.0  ExitCode:1603 ", True, False),           # trailing blank
            ("TW:5230  OS:10.0  Exit", True, False),                     # cut off
            ("TW:5230  OS:10  ExitCode:1603", True, False),
            ("TW:", False, False),
            # A person's mail that begins with the prefix is no report.
            ("TW: installation keeps failing", False, False),
            ("TW:installation keeps failing", False, False),
            ("  TW:5230  OS:10.0  ExitCode:1603", True, False),
            ("TW:-5  OS:10.0  ExitCode:1603", True, True),
            # Numbers beyond 32 bits, even beyond Python's limit for turning
            # digits into a number, keep the report as unreadable.
            ("TW:5230  OS:10.0  ExitCode:" + "9" * 5000, True, False),
            ("TW:" + "1" * 5000 + "  OS:10.0  ExitCode:1603", True, False),
            ("Re: TW:5230  OS:10.0  ExitCode:1603", False, False),
            ("Fwd: installation failed", False, False),
            ("", False, False),
        ]
        for subject, is_report, readable in table:
            with self.subTest(subject=subject):
                self.assertEqual(tool.is_report_subject(subject), is_report)
                self.assertEqual(tool.parse_subject(subject) is not None, readable)


if __name__ == "__main__":
    PREFIX = [p for p in sys.argv[1].split(";") if p]
    SUBJECT_TOOL = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
