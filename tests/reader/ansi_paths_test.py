"""The installer under Wine, started from folders and with temporary folders
whose names the ANSI code page (1252 here) may not spell: the user's own
download folder named in Cyrillic, a profile named with a letter that only
has a best-fit look-alike. Where the ANSI calls lose characters the
installer must still read its archive and get its working folder; where
they do not, every path it shows and passes on stays the ANSI calls' text.

Wine runs with LC_ALL=C.UTF-8, so that it can spell the Unix paths; its
ANSI code page is then 1252. The test sets TEMP and TMP in HKCU\\Environment
of a Wine prefix of its own, before every run, so no other test sees them.

Usage: ansi_paths_test.py RUN_PREFIX PREFIX CHUNKPACK READER SETUP REPORT PROBE [unittest args]
  RUN_PREFIX  the build's Wine runner ("wine-run;ARCH;PREFIX")
  PREFIX      the Wine prefix this test uses instead of the runner's
"""
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import postlib  # noqa: E402

RUNNER = None
PROGRAMS = {}
ANSI = "cp1252"
ENV = {"LC_ALL": "C.UTF-8"}

# Folder names: (label, name, whether code page 1252 spells it).
FOLDERS = [
    ("ascii", "plain", True),
    ("western letters", "Caf\u00e9 J\u00fcrgen", True),
    ("cyrillic", "\u0416\u043e\u0440\u0430", False),
    ("best fit", "\u0141ukasz", False),  # would read as "Lukasz", another folder
    ("emoji", "dl \U0001F600", False),
]


def ansi(text):
    """Text as the ANSI calls give it, read back the way the test reads logs."""
    return text.encode(ANSI).decode("latin-1")


def read_lines(path):
    """The stand-ins' log: (key, value) pairs, bytes read as Latin-1."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    return [tuple(line.split("\t", 1)) for line in text.splitlines()]


def values(lines, key):
    return [v for k, v in lines if k == key]


class AnsiPaths(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tw-ansi-paths-")
        cls.log = os.path.join(cls.work, "log.txt")
        cls.boxes = os.path.join(cls.work, "boxes.txt")
        cls.env = dict(ENV, TW_TEST_LOG=RUNNER.native_path(cls.log), TW_UI_RECORD=RUNNER.native_path(cls.boxes))
        cls.installer = os.path.join(cls.work, "installer.exe")
        p = RUNNER.native_path
        result = RUNNER.run(PROGRAMS["chunkpack"], [
            "create", p(cls.installer), "--stub", p(PROGRAMS["Reader"]), "--stub-name", "Reader.exe",
            "--file", "post", "post.exe", p(PROGRAMS["report"]),
            "--file", "executable", "setup.exe", p(PROGRAMS["setup"]),
            "--value", "code", "1603",
            "--value", "parameters", "--exit=%code% \"%source%\" %commandline%"], env=ENV)
        if result.returncode != 0:
            raise AssertionError("chunkpack failed: " + result.stderr.decode(errors="replace"))

    @classmethod
    def tearDownClass(cls):
        # The prefix's own temporary folder again (Wine's default), since
        # the folders named here go away now.
        for name in ("TEMP", "TMP"):
            RUNNER.run("reg", ["add", "HKCU\\Environment", "/v", name, "/t", "REG_EXPAND_SZ",
                               "/d", "%USERPROFILE%\\AppData\\Local\\Temp", "/f"], env=ENV)
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.forget_runs()

    def forget_runs(self):
        for path in (self.log, self.boxes):
            if os.path.exists(path):
                os.remove(path)

    def use_temp_folder(self, unix_path):
        """Makes the folder the user's temporary folder in the prefix."""
        os.makedirs(unix_path, exist_ok=True)
        for name in ("TEMP", "TMP"):
            result = RUNNER.run("reg", ["add", "HKCU\\Environment", "/v", name, "/t", "REG_SZ",
                                        "/d", RUNNER.native_path(unix_path), "/f"], env=ENV)
            self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))

    def place(self, folder, program, name):
        """A copy of the program in the folder (made if missing)."""
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, name)
        shutil.copyfile(program, target)
        return target

    def probe(self, folder):
        """What the probe program reports when started from the folder."""
        self.forget_runs()
        result = RUNNER.run(self.place(folder, PROGRAMS["probe"], "probe.exe"), env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        report = dict(read_lines(self.log))
        self.forget_runs()
        return report

    def archive_missing_message(self, folder):
        """The text of the box that a stub without an archive shows when
        started from the folder: it names the stub's own path."""
        self.forget_runs()
        result = RUNNER.run(self.place(folder, PROGRAMS["Reader"], "reader.exe"), env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        boxes = postlib.read_record(self.boxes)
        self.forget_runs()
        self.assertEqual([(kind, caption) for kind, caption, _ in boxes],
                         [("notice", "Failed to initialize archive!"), ("notice", "Invalid Archive!")], boxes)
        return boxes[0][2]

    def install(self, installer, temp):
        """Runs the installer to its end; checks what every installation
        must do and returns the working folder's path as the setup program
        saw it."""
        self.forget_runs()
        result = RUNNER.run(installer, ["first", "second word"], env=self.env, timeout=600)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(postlib.read_record(self.boxes), [])
        lines = read_lines(self.log)
        self.assertEqual(len(values(lines, "setup")), 1, "the setup program was not started: %r" % lines)
        cwd = values(lines, "cwd")
        self.assertEqual(len(cwd), 2, lines)
        working = cwd[0]
        self.assertEqual(cwd[1], working, "the report tool ran elsewhere")
        # %source% is the working folder without its final backslash.
        self.assertEqual(values(lines, "arg"), ["--exit=1603", working, "first", "second word"])
        self.assertEqual(values(lines, "report"), ["1603"])
        self.assertEqual(values(lines, "install.txt"), ["Test setup log"])
        self.assertEqual(sorted(values(lines, "entry")), ["post.exe", "setup.exe"])
        self.assertEqual(os.listdir(temp), [], "the working folder is left behind")
        return working

    def test_installer_in_any_folder(self):
        temp = os.path.join(self.work, "temp")
        self.use_temp_folder(temp)
        temp_a = ansi(RUNNER.native_path(temp) + "\\")
        for label, name, spelled in FOLDERS:
            with self.subTest(label):
                folder = os.path.join(self.work, "downloads", name)
                long_path = RUNNER.native_path(os.path.join(folder, "probe.exe"))
                report = self.probe(folder)
                self.assertEqual(report["module_opens"], "1", report)
                self.assertEqual((report["temp"], report["temp_a"]), (temp_a, temp_a))
                if spelled:
                    # The ANSI call's text, byte for byte.
                    self.assertEqual(report["module_a"], ansi(long_path))
                    self.assertEqual(report["module"], report["module_a"])
                else:
                    # Without the short form the archive could not be opened.
                    self.assertEqual(report["module_a_opens"], "0", report)
                    self.assertTrue(report["module"].isascii(), report)
                    self.assertIn("~", report["module"])
                    self.assertTrue(report["module"].endswith("\\probe.exe"), report)
                # Messages name the program by the same path.
                stub = report["module"][:-len("probe.exe")] + "reader.exe"
                expected = "File: " + stub + "\rError: "
                self.assertEqual(self.archive_missing_message(folder)[:len(expected)], expected)

                installer = self.place(folder, self.installer, "installer.exe")
                working = self.install(installer, temp)
                self.assertTrue(working.startswith(temp_a + "TW"), working)
                self.assertRegex(working[len(temp_a):], r"^TW-?\d+$")

    def test_temporary_folder_outside_the_code_page(self):
        for label, name, spelled in FOLDERS:
            with self.subTest(label):
                temp = os.path.join(self.work, "profiles", name, "Temp")
                self.use_temp_folder(temp)
                long_path = RUNNER.native_path(temp) + "\\"
                report = self.probe(os.path.join(self.work, "plain"))
                self.assertEqual(report["temp_exists"], "1", report)
                self.assertTrue(report["temp"].endswith("\\"), report)
                if spelled:
                    self.assertEqual(report["temp_a"], ansi(long_path))
                    self.assertEqual(report["temp"], report["temp_a"])
                else:
                    # The ANSI call names a folder that does not exist.
                    self.assertEqual(report["temp_a_exists"], "0", report)
                    self.assertTrue(report["temp"].isascii(), report)
                    self.assertIn("~", report["temp"])

                installer = self.place(os.path.join(self.work, "plain"), self.installer, "installer.exe")
                working = self.install(installer, temp)
                self.assertTrue(working.startswith(report["temp"] + "TW"), (working, report["temp"]))


if __name__ == "__main__":
    RUNNER = postlib.Runner(sys.argv[1].split(";") if sys.argv[1] else [])
    if not RUNNER.windows or len(RUNNER.prefix) < 3:
        print("ansi_paths_test: needs the Windows build's Wine runner, got %r" % sys.argv[1])
        sys.exit(1)
    RUNNER.prefix[2] = sys.argv[2]
    PROGRAMS = dict(zip(["chunkpack", "Reader", "setup", "report", "probe"], sys.argv[3:8]))
    unittest.main(argv=[sys.argv[0]] + sys.argv[8:], verbosity=2)
