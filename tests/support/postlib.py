"""Helpers for the tests that start the built programs: natively or, for the
Windows build, under Wine (the run prefix is the build's Wine runner); the
recording user interface's record file; and a virtual X display in which a
simulated user answers the real Windows message boxes."""
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

QUESTION_TEXT = ("We're very sorry, but the installation failed. Would you like to send an "
                 "error report to help resolve this problem?")
QUESTION_CAPTION = "Installation failed"
THANKS_TEXT = "Thank you. The error report has been submitted."
THANKS_CAPTION = "Report submitted"
FAILURE_CAPTION = "Report not submitted"
# The line that follows the error in the failure box of a report that post
# kept to send later.
KEPT_LINE = "The report has been kept and will be sent with the next installation."


def kept_line_after_failure():
    """What follows the error text in the failure box of a report that may
    be sent later: the kept line, unless the build keeps no reports (the
    tests' TW_KEEP_REPORTS is 0)."""
    return "" if os.environ.get("TW_KEEP_REPORTS") == "0" else "\n" + KEPT_LINE


class Runner:
    """Starts programs of one build; `prefix` is the list that goes in front
    of the program (empty natively). With `state`, a folder, the programs
    see it as the base of the user's own folders: XDG_STATE_HOME natively,
    LOCALAPPDATA under Wine, set there by cmd because Wine puts its own
    value in front of the environment's (post keeps reports below it)."""

    def __init__(self, prefix, shows_windows=False, state=None):
        self.prefix = [p for p in prefix if p]
        self.windows = bool(self.prefix)
        self.shows_windows = shows_windows and self.windows
        self.state = state

    def with_state(self, state):
        runner = Runner(self.prefix, state=state)
        runner.shows_windows = self.shows_windows
        return runner

    def _command(self, program, args, env):
        if self.state is None:
            return self.prefix + [program] + list(args)
        if not self.windows:
            env["XDG_STATE_HOME"] = self.state
            return [program] + list(args)
        # The program's command line as Wine would make it from the list
        # (an argument with a blank in quotes), behind the variable's setting.
        line = "set LOCALAPPDATA=%s&& %s" % (self.native_path(self.state),
                                             subprocess.list2cmdline([self.native_path(program)] + list(args)))
        return self.prefix + ["cmd", "/c", line]

    def for_display(self):
        """A runner for programs that show real windows. Under Wine they get
        a prefix of their own, and its Wine session is ended before every
        start: a session begun by a program without the display (a test
        running alongside, or the previous run's display, now gone) would
        serve them, and their message boxes would fail at once."""
        if not self.windows or len(self.prefix) < 3:
            return self
        prefix = list(self.prefix)
        prefix[2] = prefix[2] + "-gui"
        return Runner(prefix, shows_windows=True, state=self.state)

    def _fresh_session(self):
        if self.shows_windows and os.path.isdir(self.prefix[2]):
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=dict(os.environ, WINEPREFIX=self.prefix[2]),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def native_path(self, path):
        """A path as the program sees it: Wine maps / to drive Z:."""
        if not self.windows:
            return path
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def run(self, program, args=(), cwd=None, env=None, stdin_text=None, timeout=300):
        self._fresh_session()
        full_env = dict(os.environ)
        full_env.update(env or {})
        return subprocess.run(self._command(program, args, full_env), cwd=cwd, env=full_env,
                              input=(stdin_text or "").encode(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)

    def start(self, program, args=(), cwd=None, env=None):
        """Starts the program with pipes for all three standard streams."""
        self._fresh_session()
        full_env = dict(os.environ)
        full_env.update(env or {})
        return subprocess.Popen(self._command(program, args, full_env), cwd=cwd, env=full_env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"t": "\t", "r": "\r", "n": "\n"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def read_record(path):
    """The boxes a recording build showed: (kind, caption, text) each."""
    if not os.path.exists(path):
        return []
    boxes = []
    with open(path, encoding="latin-1") as f:
        for line in f.read().splitlines():
            kind, caption, text = line.split("\t")
            boxes.append((kind, unescape(caption), unescape(text)))
    return boxes


class TempFolder:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="tw-post-")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


# The line post puts where it left text of a log out (without its line end).
CUT_MARKER = re.compile(r"\[\.\.\. ([1-9][0-9]*) bytes of the log left out here so that the report fits "
                        r"the mail size limit of ([0-9]+) bytes \.\.\.\]")


def check_cut_log(log, body, limit, line_end="\r\n", bytes_per_character=1):
    """Walks the body of a cut report against the log's text (both str, one
    character standing for bytes_per_character bytes of the log): the kept
    text must be the log's at its place, and each marker line must name the
    limit and skip exactly the bytes that are missing there, so that the
    body accounts for the whole log. Returns the kept pieces in order;
    raises AssertionError."""
    marker_line = re.compile("(?:^|(?<=\n))" + CUT_MARKER.pattern + re.escape(line_end))
    at, pos, kept = 0, 0, []
    for m in marker_line.finditer(body):
        piece = body[pos:m.start()]
        if log[at:at + len(piece)] != piece:
            # A cut inside a line: a line end was put in front of the marker.
            own = piece[:-len(line_end)] if piece.endswith(line_end) else None
            if own is None or log[at:at + len(own)] != own:
                raise AssertionError("the kept text at character %d is not the log's: %r" % (at, piece[:80]))
            piece = own
        kept.append(piece)
        at += len(piece)
        left_out, said_limit = int(m.group(1)), int(m.group(2))
        if said_limit != limit or left_out % bytes_per_character:
            raise AssertionError("marker %r for the limit %d" % (m.group(0), limit))
        at += left_out // bytes_per_character
        pos = m.end()
    piece = body[pos:]
    if log[at:] != piece:
        raise AssertionError("the end of the body is not the end of the log (at character %d of %d)"
                             % (at, len(log)))
    kept.append(piece)
    return [k for k in kept if k]


def utf16le(text, bom=True):
    return (b"\xff\xfe" if bom else b"") + text.encode("utf-16-le")


class VirtualDisplay:
    """An Xvfb display of its own; `env` holds the DISPLAY for programs."""

    def __enter__(self):
        if not shutil.which("Xvfb") or not shutil.which("xdotool"):
            raise RuntimeError("Xvfb and xdotool are needed (Debian packages xvfb, xdotool)")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.env = {"DISPLAY": ":" + number.decode().strip()}
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=30)

    def windows_named(self, caption):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(caption) + "$"],
                                env=dict(os.environ, **self.env), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        return result.stdout.split()

    def window_titles(self):
        """The titles of the display's visible windows (for messages)."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                env=dict(os.environ, **self.env), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        titles = []
        for window in result.stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", window], env=dict(os.environ, **self.env),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            titles.append(name.decode("latin-1").strip())
        return titles

    def press(self, window, key):
        env = dict(os.environ, **self.env)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run(["xdotool", "key", key], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)


class BoxAnswerer(threading.Thread):
    """A simulated user: for each (caption, key) of the plan in turn, waits for
    a window with that caption, then presses the key in it ("y"/"n" for the
    Yes/No question, Return for an OK box). `answered` lists the captions
    met, in order."""

    def __init__(self, display, plan, timeout=240, on_box=None):
        super().__init__(daemon=True)
        self.display, self.plan, self.timeout = display, list(plan), timeout
        # Called with the caption when a box has been found, before the key.
        self.on_box = on_box
        self.answered = []
        self.stop = threading.Event()

    def run(self):
        end = time.monotonic() + self.timeout
        for caption, key in self.plan:
            while not self.stop.is_set() and time.monotonic() < end:
                windows = self.display.windows_named(caption)
                if windows:
                    # Give the box a moment to take input, press, and press
                    # again should the box still be there after a while.
                    time.sleep(0.5)
                    if self.on_box and caption not in self.answered:
                        self.on_box(caption)
                    self.display.press(windows[-1], key)
                    for _ in range(20):
                        time.sleep(0.25)
                        if not self.display.windows_named(caption):
                            break
                    else:
                        continue
                    self.answered.append(caption)
                    break
                time.sleep(0.2)
