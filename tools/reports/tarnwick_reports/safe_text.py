"""Text from a mail made safe for where it is shown: every output of the
tool (the page, the CSV, the terminal) is written with these, since anyone
can send mail to the support mailbox."""
import re

# Lone surrogates come from decoders such as UTF-7 ("+2AA-") and from
# undecodable bytes; no UTF-8 writer accepts them.
_SURROGATE = re.compile("[\ud800-\udfff]")
# What a terminal acts on: C0 and C1 controls, DEL, and the bidirectional
# overrides that reorder what is shown.
_TERMINAL = re.compile("[\x00-\x1f\x7f-\x9f\u200e\u200f\u202a-\u202e\u2066-\u2069]")
# A spreadsheet runs a cell that begins with one of these as a formula.
_FORMULA_START = frozenset("=+-@\t\r")


def clean(text):
    """The text with lone surrogates replaced by U+FFFD, so that it can be
    written as UTF-8."""
    if text.isascii() or not _SURROGATE.search(text):
        return text
    return _SURROGATE.sub("\ufffd", text)


def for_terminal(text):
    """Clean text with control characters written as escapes (\\x1b,
    \\u202e), so that printing it cannot move the cursor, change colours or
    reorder the line."""
    text = clean(text)
    if not _TERMINAL.search(text):
        return text
    return _TERMINAL.sub(lambda m: f"\\x{ord(m.group()):02x}" if ord(m.group()) < 0x100
                         else f"\\u{ord(m.group()):04x}", text)


def csv_cell(value):
    """A cell that a spreadsheet shows as the text it is: text that begins
    like a formula gets a leading apostrophe; numbers stay numbers."""
    if not isinstance(value, str):
        return value
    value = clean(value)
    return "'" + value if value[:1] in _FORMULA_START else value


def shortened(text, limit):
    """(text, cut): the text up to limit characters, and whether it was
    longer."""
    if len(text) <= limit:
        return text, False
    return text[:limit], True
