"""The product build of the installer with an archive large enough that its
extraction takes seconds, as a user meets it: natively its progress line on
a terminal (and nothing when standard error is not one); under Wine its
progress window in a virtual X display, found by its title while the
extraction runs and gone before the setup program starts (which the stand-in
setup program checks by looking for a window of its class).

The installer is written here with a hole where its payload of zeros lies,
so that it takes no room on disk and no time to write; the installer still
reads, digests and extracts every byte of it.

Usage: extraction_progress_test.py RUN_PREFIX READER SETUP REPORT PAYLOAD_MIB SCREENSHOT PRODUCT_NAME
       [unittest args]
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import postlib  # noqa: E402

RUNNER = READER = SETUP = REPORT = None
PAYLOAD_MIB = 0
SCREENSHOT = None
TITLE = None  # the product's name
TEXT = "Checking and unpacking the installation files..."
WINDOW_CLASS = "VarrowProgressWindow"
CHUNK = 16 << 20


def element(f, data):
    f.write(data + struct.pack("<I", len(data)) + hashlib.md5(data).digest())


def zeros_element(f, size):
    """An element of `size` zero bytes, left as a hole in the file."""
    digest = hashlib.md5()
    zeros = bytes(CHUNK)
    for start in range(0, size, CHUNK):
        digest.update(zeros[:min(CHUNK, size - start)])
    f.seek(size, os.SEEK_CUR)
    f.write(struct.pack("<I", size) + digest.digest())


def record(f, tag, key, *data):
    for d in data:
        element(f, d)
    element(f, key)
    element(f, tag)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_installer(folder, parameters):
    suffix = ".exe" if RUNNER.windows else ""
    path = os.path.join(folder, "big-installer" + suffix)
    with open(path, "wb") as f:
        record(f, b"stub", b"stub", read(READER), b"Reader" + suffix.encode())
        record(f, b"file", b"post", read(REPORT), b"post" + suffix.encode())
        record(f, b"file", b"executable", read(SETUP), b"setup" + suffix.encode())
        zeros_element(f, PAYLOAD_MIB << 20)
        element(f, b"payload.bin")
        element(f, b"")
        element(f, b"file")
        record(f, b"value", b"parameters", parameters.encode())
        element(f, b"chunked-installer-tail")
    os.chmod(path, 0o700)
    return path


class Folder:
    """A fresh folder; in memory when the system has one, so that the
    extracted payload costs no disk."""

    def __enter__(self):
        base = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
        self.path = tempfile.mkdtemp(prefix="tw-progress-", dir=base)
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def run_installer(installer, env, stderr):
    started = time.monotonic()
    result = subprocess.run(RUNNER.prefix + [installer], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=stderr, timeout=600)
    return result.returncode, time.monotonic() - started


class Terminal(unittest.TestCase):
    def run_on(self, use_terminal):
        with Folder() as folder:
            temp = os.path.join(folder, "temp")
            os.mkdir(temp)
            installer = write_installer(folder, "--say=setup-started")
            env = dict(os.environ, TMPDIR=temp, TW_TEST_LOG=os.path.join(folder, "log.txt"))
            # Another checkout's test run may hold the machine-wide lock for
            # a while: the installer then says "Already Running".
            for _ in range(60):
                if use_terminal:
                    reader, writer = os.openpty()
                    tty.setraw(writer)  # what the program writes arrives as it is
                    status, seconds = run_installer(installer, env, writer)
                    os.close(writer)
                    out = b""
                    while True:
                        try:
                            chunk = os.read(reader, 65536)
                        except OSError:  # every writing end is closed
                            break
                        if not chunk:
                            break
                        out += chunk
                    os.close(reader)
                else:
                    with tempfile.TemporaryFile() as err:
                        status, seconds = run_installer(installer, env, err)
                        err.seek(0)
                        out = err.read()
                if b"Already Running" not in out:
                    break
                time.sleep(2)
            self.assertEqual(status, 0)
            self.assertEqual(os.listdir(temp), [], "the working folder was left")
            return out.decode("latin-1"), seconds

    def test_progress_line_on_a_terminal_erased_before_the_setup_starts(self):
        out, seconds = self.run_on(True)
        print(f"extraction of {PAYLOAD_MIB} MiB: {seconds:.1f} s", file=sys.stderr)
        self.assertGreater(seconds, 1.5, f"the installer ran for {seconds:.1f} s only: too short to show progress "
                           f"here; give the test a larger payload than {PAYLOAD_MIB} MiB")
        self.assertTrue(out.startswith("\r" + TITLE + ": " + TEXT + " "), repr(out[:200]))
        last = out.rindex("%")
        line_length = len(out[out.rindex("\r", 0, last) + 1:last + 1])
        self.assertEqual(out[last + 1:], "\r" + " " * line_length + "\r" + "setup-started\n")
        shares = [int(piece.split()[-1].rstrip("%")) for piece in out[:last + 1].split("\r") if piece]
        self.assertEqual(shares, sorted(shares))
        self.assertGreater(shares[-1], shares[0])

    def test_nothing_when_standard_error_is_not_a_terminal(self):
        out, _ = self.run_on(False)
        self.assertEqual(out, "setup-started\n")


class Window(unittest.TestCase):
    def run_once(self):
        """Runs the installer in a fresh display; returns the seconds after
        which its window was first seen (None: never), the run's seconds,
        the titles of the display's windows when it was never seen, and the
        setup program's log lines."""
        runner = RUNNER.for_display()
        with Folder() as folder, postlib.VirtualDisplay() as display:
            log = os.path.join(folder, "log.txt")
            installer = write_installer(folder, "--find-window=" + WINDOW_CLASS)
            env = dict(os.environ, TW_TEST_LOG=runner.native_path(log), **display.env)
            runner._fresh_session()
            started = time.monotonic()
            process = subprocess.Popen(runner.prefix + [installer], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            seen, titles = None, set()
            while process.poll() is None:
                windows = display.windows_named(TITLE)
                if windows and seen is None:
                    seen = time.monotonic() - started
                    self.take_screenshot(display, windows[0])
                if seen is None and not titles and time.monotonic() - started > 4.0:
                    titles.update(display.window_titles() or ["(none)"])
                time.sleep(0.05)
            ended = time.monotonic() - started
            self.assertEqual(process.returncode, 0)
            print(f"installer of {PAYLOAD_MIB} MiB under Wine: window seen "
                  f"{'never' if seen is None else f'{seen:.1f} s'} after the start, run ended after {ended:.1f} s",
                  file=sys.stderr)
            return seen, ended, sorted(titles), read(log).decode("latin-1").splitlines()

    def test_window_shown_during_extraction_and_gone_before_the_setup_starts(self):
        seen, _, titles, lines = self.run_once()
        if seen is None:
            # Missed once in a full test run on a loaded machine, cause
            # unknown: what the display held after 4 s is printed, and a
            # second run must show the window.
            print(f"no progress window seen; the display showed the windows {titles}; running once more",
                  file=sys.stderr)
            seen, _, titles, lines = self.run_once()
        self.assertIsNotNone(seen, f"no progress window was seen (the display showed {titles})")
        self.assertIn("window\t" + WINDOW_CLASS + "\tnone", lines)
        self.assertNotIn("window\t" + WINDOW_CLASS + "\tpresent", lines)

    def take_screenshot(self, display, window):
        if not SCREENSHOT:
            return
        env = dict(os.environ, **display.env)
        subprocess.run(["import", "-window", window, SCREENSHOT], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


if __name__ == "__main__":
    RUNNER = postlib.Runner(sys.argv[1].split(";") if sys.argv[1] else [])
    READER, SETUP, REPORT = sys.argv[2], sys.argv[3], sys.argv[4]
    PAYLOAD_MIB = int(sys.argv[5])
    SCREENSHOT = sys.argv[6] or None
    TITLE = sys.argv[7]
    # A terminal natively, a window under Wine.
    unittest.main(argv=[sys.argv[0]] + sys.argv[8:], defaultTest="Window" if RUNNER.windows else "Terminal",
                  verbosity=2)
