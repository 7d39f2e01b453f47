"""The report tool's sending as a user meets it when the mail server is slow
or stuck: a scripted server on loopback that never greets, or that takes
the message a few KiB at a time. A quick sending shows no progress; a long
one shows it, and a stop (the Stop button, Ctrl-C on a terminal) ends it
within about a second with the sending failure, as for any failed send.

- the recording build (natively and under Wine): the progress events and
  the boxes, its Stop pressed by the recording interface;
- natively, the test build with the real interface: SIGINT during the
  sending, with standard error a terminal (the progress line) and not;
- under Wine in a virtual X display: the sending window found by its title,
  photographed, and its Stop button clicked.

- the recording build made as with TARNWICK_PROGRESS_WINDOWS off: the long
  sending as before (no progress, no stop; natively SIGINT ends the process
  as it always did).

Stop times are printed; the bound asserted (10 s) only tells a stop from the
30-second time-outs.

Usage: sending_progress_test.py RUN_PREFIX RECORDING_PROGRAM REAL_UI_PROGRAM WITHOUT_PROGRESS_PROGRAM
       PRODUCT_NAME SCREENSHOT [unittest args]
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import postlib  # noqa: E402

RUNNER = RECORDING = REAL_UI = WITHOUT_PROGRESS = TITLE = SCREENSHOT = None
TEXT = "Sending the error report..."
# Known before the tests are defined: the first argument is the Wine runner
# for the Windows build, empty natively.
RUNNER_WINDOWS = len(sys.argv) > 1 and bool(sys.argv[1])
STOP_BOUND = 10.0  # seconds; the time-outs are 30
# A log whose report (8.6 MB) fits the size limit of the test builds (10 MB)
# and outlasts the loopback connection's buffers.
LONG_LOG = 6 << 20
LOG_LINE = b"Action 09:14:07: SetupError. dialog SetupError: Error 1720. There is a problem.\r\n"


class ScriptedServer(threading.Thread):
    """One SMTP session on 127.0.0.1. "silent": accepts and never greets.
    "slow": answers the commands at once, then reads the message `pace`
    bytes every tenth of a second (40 KiB/s by default) and answers its
    end."""

    def __init__(self, mode, pace=4096):
        super().__init__(daemon=True)
        self.mode = mode
        self.pace = pace
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # A small receive buffer (the accepted connection inherits it): with
        # the client's send buffer (up to 4 MiB) the buffers hold little of
        # LONG_LOG's message, and the client is still sending it when
        # stopped.
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 << 10)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.connected = threading.Event()
        self.data_bytes = 0
        self.delivered = False
        self.done = threading.Event()
        # Set: the message is read as fast as it comes, so that the end of
        # the connection is seen when the client closes it (closed_at).
        self.drain = threading.Event()
        self.closed_at = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.join(timeout=30)
        self.listener.close()

    def run(self):
        while not self.done.is_set():
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            with connection:
                self.connected.set()
                try:
                    self.session(connection)
                except OSError:
                    pass
            return

    def session(self, connection):
        connection.settimeout(0.2)
        if self.mode == "silent":
            while not self.done.is_set():
                try:
                    if not connection.recv(4096):
                        return
                except socket.timeout:
                    pass
            return
        connection.sendall(b"220 mail.test ESMTP\r\n")
        pending = b""
        while not self.done.is_set():
            try:
                chunk = connection.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                return
            pending += chunk
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                verb = line[:4].upper()
                if verb in (b"EHLO", b"HELO"):
                    connection.sendall(b"250 mail.test\r\n")
                elif verb in (b"MAIL", b"RCPT", b"RSET"):
                    connection.sendall(b"250 ok\r\n")
                elif verb == b"QUIT":
                    connection.sendall(b"221 bye\r\n")
                    return
                elif verb == b"DATA":
                    connection.sendall(b"354 go ahead\r\n")
                    pending = self.read_message(connection, pending)
                    if pending is None:
                        return
                    connection.sendall(b"250 queued\r\n")
                    self.delivered = True

    def read_message(self, connection, pending):
        data = pending
        while not data.endswith(b"\r\n.\r\n") and b"\r\n.\r\n" not in data[-8192:]:
            if self.done.is_set():
                return None
            if not self.drain.is_set():
                time.sleep(0.1)
            try:
                chunk = connection.recv(1 << 20 if self.drain.is_set() else self.pace)
            except socket.timeout:
                continue
            if not chunk:
                self.closed_at = time.monotonic()
                return None
            self.data_bytes += len(chunk)
            data = data[-16:] + chunk
        return data[data.index(b"\r\n.\r\n") + 5:]


def write_log(folder, size):
    with open(os.path.join(folder, "install.txt"), "wb") as f:
        f.write(LOG_LINE * (size // len(LOG_LINE) + 1))


def wait_until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


def read_progress(path):
    """The recorded progress events: (event, caption, text, done, total)
    each, the last two numbers (the bar's thousandths)."""
    if not os.path.exists(path):
        return []
    events = []
    with open(path, encoding="latin-1") as f:
        for line in f.read().splitlines():
            event, caption, text, done, total = line.split("\t")
            events.append((event, postlib.unescape(caption), postlib.unescape(text), int(done), int(total)))
    return events


def failure_box(text):
    return ("notice", postlib.FAILURE_CAPTION, text)


QUESTION_BOX = ("question", postlib.QUESTION_CAPTION, postlib.QUESTION_TEXT)


def kept_reports(state):
    """The kept reports' files below a state folder."""
    return [os.path.join(top, name) for top, _, names in os.walk(state) for name in names
            if name.endswith(".report")]


def run_recording(program, server, log_size, stop_after_ms=None, state=None, exit_code="1603"):
    """Runs a recording build, answering Yes; returns its exit status, the
    boxes, the progress events and the seconds it ran. Kept reports go to
    `state`, or to a folder of the run's own."""
    with postlib.TempFolder() as folder:
        write_log(folder, log_size)
        record = os.path.join(folder, "boxes.txt")
        progress = os.path.join(folder, "progress.txt")
        env = {"TW_UI_RECORD": RUNNER.native_path(record), "TW_UI_ANSWERS": "y",
               "TW_UI_PROGRESS_RECORD": RUNNER.native_path(progress), "TW_TEST_MAIL_PORT": str(server.port),
               "LC_ALL": "C"}
        if stop_after_ms is not None:
            env["TW_UI_PROGRESS_STOP"] = str(stop_after_ms)
        started = time.monotonic()
        # A stopped report is kept: in the test's folder.
        runner = RUNNER.with_state(state or os.path.join(folder, "state"))
        result = runner.run(program, [exit_code], cwd=folder, env=env, timeout=120)
        seconds = time.monotonic() - started
        return result.returncode, postlib.read_record(record), read_progress(progress), seconds


class Recording(unittest.TestCase):
    """The recording build: what it shows, in order, and its Stop."""

    def test_a_quick_sending_shows_no_progress(self):
        with ScriptedServer("slow") as server:
            status, boxes, progress, _ = run_recording(RECORDING, server, 2000, stop_after_ms=0)
            self.assertTrue(server.delivered)
        self.assertEqual((status, boxes, progress),
                         (0, [QUESTION_BOX, ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT)], []))

    def test_a_long_sending_shows_its_progress_to_the_end(self):
        # 2.5 MiB/s: a few seconds for a message twice the size of what
        # the loopback connection's buffers hold.
        with ScriptedServer("slow", pace=256 << 10) as server:
            status, boxes, progress, _ = run_recording(RECORDING, server, LONG_LOG)
            self.assertTrue(server.delivered)
        self.assertEqual((status, boxes),
                         (0, [QUESTION_BOX, ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT)]))
        self.assertEqual([event[:3] for event in progress],
                         [("progress-shown", TITLE, TEXT), ("progress-closed", TITLE, TEXT)])
        shown, closed = progress
        # The bar counts the message's bytes: partly sent when the window
        # showed, all of it at the end.
        self.assertLess(shown[3], 1000)
        self.assertEqual((closed[3], closed[4]), (1000, 1000))

    def test_stop_ends_a_long_sending_with_the_failure_box(self):
        cases = [
            ("slow", LONG_LOG, "smtp.temporary_failure[send() stopped]"),
            ("silent", 2000, "internet.transport.operation_interrupted[recv() stopped]"),
        ]
        for mode, log_size, text in cases:
            with self.subTest(mode=mode), ScriptedServer(mode) as server:
                # Stop is pressed half a second after the window shows,
                # which is a second after the sending began.
                status, boxes, progress, seconds = run_recording(RECORDING, server, log_size, stop_after_ms=500)
                # The text says it was the stop, not a time-out, that ended
                # the sending; the run's time includes reading the log.
                print(f"{mode} server, stopped 1.5 s into the sending: post ended after {seconds:.1f} s",
                      file=sys.stderr)
                self.assertFalse(server.delivered)
                self.assertEqual(status, 0)
                self.assertEqual(boxes, [QUESTION_BOX, failure_box(text + postlib.kept_line_after_failure())])
                self.assertEqual([event[:3] for event in progress],
                                 [("progress-shown", TITLE, TEXT), ("progress-stop", TITLE, TEXT),
                                  ("progress-closed", TITLE, TEXT)])
                self.assertEqual({event[4] for event in progress}, {1000})
                # Stopped before the message was out (while it was still
                # being made, or on its way); before it began at a silent
                # server.
                stopped_at = progress[1][3]
                if mode == "slow":
                    self.assertLess(stopped_at, 1000)
                else:
                    self.assertEqual(stopped_at, 0)


    @unittest.skipIf(os.environ.get("TW_KEEP_REPORTS") == "0", "the build keeps no reports")
    def test_a_kept_report_sent_later_shows_its_progress_and_can_be_stopped(self):
        with postlib.TempFolder() as state:
            with ScriptedServer("silent") as server:
                status, boxes, _, _ = run_recording(RECORDING, server, 2000, stop_after_ms=500, state=state)
            self.assertTrue(boxes[-1][2].endswith(postlib.kept_line_after_failure()), boxes)
            self.assertEqual(len(kept_reports(state)), 1)
            # A successful installation's run sends it without a question;
            # stopped, it stays kept.
            with ScriptedServer("silent") as server:
                status, boxes, progress, _ = run_recording(RECORDING, server, 2000, stop_after_ms=500,
                                                           state=state, exit_code="0")
                self.assertTrue(server.connected.is_set())
            self.assertEqual((status, boxes), (0, []))
            self.assertEqual([event[:3] for event in progress],
                             [("progress-shown", TITLE, TEXT), ("progress-stop", TITLE, TEXT),
                              ("progress-closed", TITLE, TEXT)])
            self.assertEqual(len(kept_reports(state)), 1)
            with ScriptedServer("slow", pace=256 << 10) as server:
                status, boxes, _, _ = run_recording(RECORDING, server, 2000, state=state, exit_code="0")
                self.assertTrue(server.delivered)
            self.assertEqual((status, boxes, kept_reports(state)), (0, [], []))


class WithoutProgress(unittest.TestCase):
    """The build with the setting off: a long sending runs to its end."""

    def test_a_long_sending_goes_on_as_before(self):
        with ScriptedServer("slow") as server:
            # About four seconds at the server's pace; a stop would come
            # at once if this build offered one.
            status, boxes, progress, seconds = run_recording(WITHOUT_PROGRESS, server, 120000, stop_after_ms=0)
            self.assertTrue(server.delivered)
        self.assertGreater(seconds, 2.0)
        self.assertEqual((status, boxes, progress),
                         (0, [QUESTION_BOX, ("notice", postlib.THANKS_CAPTION, postlib.THANKS_TEXT)], []))

    @unittest.skipIf(RUNNER_WINDOWS, "SIGINT is the terminal's, checked natively")
    def test_sigint_ends_the_process_as_before(self):
        with postlib.TempFolder() as folder, ScriptedServer("silent") as server:
            write_log(folder, 2000)
            env = dict(os.environ, TW_TEST_MAIL_PORT=str(server.port), TW_UI_ANSWERS="y",
                       TW_UI_RECORD=os.path.join(folder, "boxes.txt"), LC_ALL="C",
                       XDG_STATE_HOME=os.path.join(folder, "state"))
            process = subprocess.Popen([WITHOUT_PROGRESS, "1603"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertTrue(wait_until(server.connected.is_set, 30), "the sending never began")
            time.sleep(1.5)
            process.send_signal(signal.SIGINT)
            self.assertEqual(process.wait(timeout=60), -signal.SIGINT)
            self.assertEqual(postlib.read_record(os.path.join(folder, "boxes.txt")), [QUESTION_BOX])


class Interrupt(unittest.TestCase):
    """Natively, the real interface: Ctrl-C (SIGINT) during the sending."""

    def run_interrupted(self, mode, log_size, on_terminal):
        with postlib.TempFolder() as folder, ScriptedServer(mode) as server:
            write_log(folder, log_size)
            env = dict(os.environ, TW_TEST_MAIL_PORT=str(server.port), LC_ALL="C",
                       XDG_STATE_HOME=os.path.join(folder, "state"))
            reader = writer = None
            if on_terminal:
                reader, writer = os.openpty()
                tty.setraw(writer)  # what the program writes arrives as it is
                err_target = writer
            else:
                err_file = tempfile.TemporaryFile()
                err_target = err_file
            process = subprocess.Popen([REAL_UI, "1603"], cwd=folder, env=env, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=err_target)
            process.stdin.write(b"y\n")
            process.stdin.close()
            output = bytearray()
            drain = None
            if on_terminal:
                os.close(writer)

                def read_terminal():
                    while True:
                        try:
                            chunk = os.read(reader, 65536)
                        except OSError:
                            return
                        if not chunk:
                            return
                        output.extend(chunk)
                drain = threading.Thread(target=read_terminal, daemon=True)
                drain.start()
            sending = (lambda: server.data_bytes > 0) if mode == "slow" else server.connected.is_set
            self.assertTrue(wait_until(sending, 30), "the sending never began")
            time.sleep(1.5)  # the progress shows after a second
            self.assertIsNone(process.poll(), "post ended before it was interrupted")
            interrupted = time.monotonic()
            process.send_signal(signal.SIGINT)
            status = process.wait(timeout=60)
            seconds = time.monotonic() - interrupted
            if on_terminal:
                drain.join(timeout=30)
                os.close(reader)
            else:
                err_file.seek(0)
                output.extend(err_file.read())
                err_file.close()
            self.assertFalse(server.delivered)
            return status, bytes(output).decode("latin-1"), seconds

    def test_sigint_ends_the_sending_with_the_failure(self):
        cases = [
            ("slow", LONG_LOG, "smtp.temporary_failure[send() stopped]"),
            ("silent", 2000, "internet.transport.operation_interrupted[recv() stopped]"),
        ]
        prompt = f"{postlib.QUESTION_CAPTION}\n{postlib.QUESTION_TEXT}\n[y/N] "
        for mode, log_size, text in cases:
            for on_terminal in (False, True):
                with self.subTest(mode=mode, terminal=on_terminal):
                    status, out, seconds = self.run_interrupted(mode, log_size, on_terminal)
                    print(f"{mode} server, SIGINT {'on a terminal' if on_terminal else 'without a terminal'}: "
                          f"post ended {seconds:.2f} s later", file=sys.stderr)
                    self.assertEqual(status, 0)
                    self.assertLess(seconds, STOP_BOUND)
                    failure = f"{postlib.FAILURE_CAPTION}\n{text}{postlib.kept_line_after_failure()}\n"
                    self.assertTrue(out.startswith(prompt), repr(out[:300]))
                    self.assertTrue(out.endswith(failure), repr(out[-300:]))
                    between = out[len(prompt):-len(failure)]
                    if not on_terminal:
                        self.assertEqual(between, "")
                        continue
                    # The progress line, rewritten in place, then erased.
                    self.assertTrue(between.startswith("\r" + TITLE + ": " + TEXT + " "), repr(between[:200]))
                    last = between.rindex("%")
                    width = len(between[between.rindex("\r", 0, last) + 1:last + 1])
                    self.assertEqual(between[last + 1:], "\r" + " " * width + "\r")
                    shares = [int(piece.split()[-1].rstrip("%")) for piece in between[:last + 1].split("\r") if piece]
                    self.assertEqual(shares, sorted(shares))
                    if mode == "slow":
                        self.assertGreater(shares[-1], 0)
                    else:
                        self.assertEqual(shares, [0])


class Window(unittest.TestCase):
    """Under Wine, the real window in a virtual X display."""

    def click_stop(self, display, window):
        """Clicks the Stop button: it sits at the window's lower right
        corner, a line of text (about 13 to 20 pixels here) in from both
        edges, at least 5.5 lines wide and 1.75 lines high."""
        env = dict(os.environ, **display.env)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout.decode()
        size = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        x, y = int(size["WIDTH"]) - 45, int(size["HEIGHT"]) - 32
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    def test_stop_button_ends_the_sending(self):
        with postlib.TempFolder() as folder, ScriptedServer("slow") as server, \
                postlib.VirtualDisplay() as display:
            # The stopped report is kept in the test's folder.
            runner = RUNNER.with_state(os.path.join(folder, "state")).for_display()
            write_log(folder, LONG_LOG)
            user = postlib.BoxAnswerer(display, [(postlib.QUESTION_CAPTION, "y"), (postlib.FAILURE_CAPTION, "Return")])
            user.start()
            runner._fresh_session()
            env = dict(os.environ, TW_TEST_MAIL_PORT=str(server.port), **display.env)
            process = subprocess.Popen(runner._command(REAL_UI, ["1603"], env), cwd=folder, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                self.assertTrue(wait_until(lambda: server.data_bytes > 0, 120), "the sending never began")
                windows = []
                self.assertTrue(wait_until(lambda: windows.extend(display.windows_named(TITLE)) or windows, 30),
                                "no sending window was seen")
                time.sleep(1.0)  # a few refreshes of the bar
                if SCREENSHOT:
                    subprocess.run(["import", "-window", windows[0], SCREENSHOT], env=dict(os.environ, **display.env),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
                server.drain.set()
                clicked = time.monotonic()
                self.click_stop(display, windows[0])
                ended = wait_until(lambda: server.closed_at is not None, 60)
                gone = wait_until(lambda: not display.windows_named(TITLE), 60)
                seconds = time.monotonic() - clicked
                closed = (server.closed_at or clicked) - clicked
                # Without a window manager Wine waits up to two seconds for
                # a closed window to be withdrawn.
                print(f"sending window under Wine: the connection ended {closed:.2f} s and the window was gone "
                      f"{seconds:.2f} s after Stop was clicked", file=sys.stderr)
                self.assertTrue(ended, "the connection was not closed")
                self.assertLess(closed, STOP_BOUND)
                self.assertTrue(gone, "the sending window stayed")
                self.assertLess(seconds, STOP_BOUND)
                status = process.wait(timeout=120)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
                user.stop.set()
                user.join(timeout=30)
            self.assertEqual(status, 0)
            self.assertEqual(user.answered, [postlib.QUESTION_CAPTION, postlib.FAILURE_CAPTION])
            self.assertFalse(server.delivered)
            if os.environ.get("TW_KEEP_REPORTS") == "0":
                return
            # The stopped report was kept; the next run, of a successful
            # installation, delivers it.
            state = os.path.join(folder, "state")
            self.assertEqual(len(kept_reports(state)), 1)
            with ScriptedServer("slow", pace=1 << 20) as later:
                status, boxes, _, _ = run_recording(RECORDING, later, 2000, state=state, exit_code="0")
                self.assertTrue(later.delivered)
            self.assertEqual((status, boxes, kept_reports(state)), (0, [], []))


if __name__ == "__main__":
    RUNNER = postlib.Runner(sys.argv[1].split(";") if sys.argv[1] else [])
    RECORDING, REAL_UI, WITHOUT_PROGRESS, TITLE = sys.argv[2:6]
    SCREENSHOT = sys.argv[6] or None
    # SIGINT natively, the window under Wine.
    unittest.main(argv=[sys.argv[0]] + sys.argv[7:], verbosity=2,
                  defaultTest=["Recording", "WithoutProgress", "Window" if RUNNER.windows else "Interrupt"])
