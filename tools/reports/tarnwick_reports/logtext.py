"""What a setup log shows: the lines around its failing step, the setup
error's text, and the places where post left text out to fit the mail
server's size limit."""
import re
from collections import Counter

# Lines of a setup log that mark the failing step.
FAILURE_MARKERS = (
    ("setup error", re.compile(r"dialog SetupError")),
    ("return value 3", re.compile(r"Return value 3\b")),
)
# A line that states an exit code other than 0: "exit code 0" is what a
# prerequisite that worked says, not a failure.
EXIT_LINE = re.compile(r"(?i)\b(?:is returning|returning|exit code|exit status|exited with)\b\W{0,3}-?0*[1-9][0-9]*")
CONTEXT_LINES = 3
MAX_HITS_PER_MARKER = 3
# Lines longer than this are not searched for the exit code (the pattern's
# backtracking grows with their square) and are shown cut.
MAX_LINE = 4096

# The line post puts where it left text out so that the report fits the
# mail server's size limit; it stands alone on its line.
_CUT_WORDS = "bytes of the log left out here so that the report fits the mail size limit of"
CUT_MARKER = re.compile(r"(?m)^\[\.\.\. ([1-9][0-9]{0,18}) " + re.escape(_CUT_WORDS)
                        + r" ([0-9]{1,19}) bytes \.\.\.\]\r?$")

SETUP_ERROR = "dialog SetupError"
MAX_ERROR_TEXT = 200


class Cuts:
    """The marker lines of a log: how many, the bytes left out in all, the
    size limit they name (the largest, should they differ)."""
    __slots__ = ("markers", "bytes_left_out", "limit")

    def __init__(self, markers=0, bytes_left_out=0, limit=None):
        self.markers, self.bytes_left_out, self.limit = markers, bytes_left_out, limit


def cuts_of(log):
    if _CUT_WORDS not in log:
        return Cuts()
    cuts = Cuts()
    for m in CUT_MARKER.finditer(log):
        cuts.markers += 1
        cuts.bytes_left_out += int(m.group(1))
        cuts.limit = max(cuts.limit or 0, int(m.group(2)))
    return cuts


def setup_error_text(log):
    """The text that the first "dialog SetupError" line states after the
    error's number (what the user was shown), or None."""
    at = log.find(SETUP_ERROR)
    if at < 0:
        return None
    end = log.find("\n", at)
    line = log[at + len(SETUP_ERROR):(end if end >= 0 else len(log))][:MAX_LINE]
    dot = line.find(".", 1)
    if dot < 0:
        return None
    text = " ".join(line[dot + 1:].split())
    return text[:MAX_ERROR_TEXT] or None


def excerpt(log, exit_code):
    """The log's lines around its failing step: windows of context around
    each marked line (and around each place where post left text out),
    merged where they meet. Returns (lines, kinds) where lines are (number,
    text, kind or None) or None for a gap."""
    lines = log.splitlines()
    marked = {}
    exit_words = re.compile(r"(?i)\b(?:return|returning|exit|code|status)\b.*(?<![\d-])" + re.escape(str(exit_code))
                            + r"(?!\d)") if exit_code else None
    counts = Counter()
    has_cuts = _CUT_WORDS in log
    for n, line in enumerate(lines):
        for kind, pattern in FAILURE_MARKERS:
            if counts[kind] < MAX_HITS_PER_MARKER and pattern.search(line):
                marked.setdefault(n, kind)
                counts[kind] += 1
        if counts["exit code"] < MAX_HITS_PER_MARKER and len(line) <= MAX_LINE and (
                EXIT_LINE.search(line) or (exit_words and exit_words.search(line))):
            marked.setdefault(n, "exit code")
            counts["exit code"] += 1
        if has_cuts and CUT_MARKER.fullmatch(line):
            marked[n] = "left out"
    if not marked:
        return [], []
    shown = set()
    for n in marked:
        shown.update(range(max(0, n - CONTEXT_LINES), min(len(lines), n + CONTEXT_LINES + 1)))
    out, previous = [], None
    for n in sorted(shown):
        if previous is not None and n != previous + 1:
            out.append(None)
        text = lines[n] if len(lines[n]) <= MAX_LINE else lines[n][:MAX_LINE] + "…"
        out.append((n + 1, text, marked.get(n)))
        previous = n
    return out, sorted(set(marked.values()) - {"left out"})
