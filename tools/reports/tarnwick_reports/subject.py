"""The subject line that post writes, read back into its fields.

The subject is the product ("TW:" and a number, or "TW:NUL"), the system and
exit code, the setup error when there was one, the download address when it
could be looked up. Numbers are written with "%i" from 32-bit values; the
product and the setup error are never 0 (0 means "not found" and changes the
fragment). A build of post for another product writes another prefix than
"TW"; the rest of the subject keeps its form.
"""
import functools
import re

DEFAULT_PREFIX = "TW"
# What may stand before the colon: the prefix is a name, never a pattern.
PREFIX_FORM = re.compile(r"[A-Za-z0-9_.-]{1,32}")

# At most ten digits: "%i" of a 32-bit value writes no more, and longer runs
# of digits are never turned into numbers (Python refuses very long ones).
_INT = r"(?:0|-?[1-9][0-9]{0,9})"
_NONZERO = r"-?[1-9][0-9]{0,9}"
INT32 = range(-2**31, 2**31)
UINT32 = range(0, 2**32)


class SubjectFields:
    __slots__ = ("product", "major", "minor", "exit_code", "error", "ip")

    @property
    def system(self):
        return f"{self.major}.{self.minor}"


@functools.lru_cache(maxsize=8)
def _patterns(prefix):
    p = re.escape(prefix)
    whole = re.compile(
        p + r":(?P<product>NUL|" + _NONZERO + r")"
        r"  OS:(?P<major>" + _INT + r")\.(?P<minor>" + _INT + r")"
        r"  ExitCode:(?P<exit>" + _INT + r")"
        r"(?: \(Error:(?P<error>" + _NONZERO + r")\))?"
        r"(?: \(download IP: (?P<ip>(?:[0-9]{1,3}\.){3}[0-9]{1,3})\))?\Z")
    # A report begins with the prefix and the start of a product: "NUL", a
    # digit or a minus sign. "TW: installation keeps failing" is a person's
    # mail, not a report.
    start = re.compile(r"\s*" + p + r":(?:NUL|-?[0-9])")
    return whole, start


def parse_subject(subject, prefix=DEFAULT_PREFIX):
    """The fields of a report's subject, or None when it is not one that post
    can have written."""
    m = _patterns(prefix)[0].match(subject)
    if not m:
        return None
    f = SubjectFields()
    f.product = m["product"] if m["product"] == "NUL" else int(m["product"])
    f.major, f.minor = int(m["major"]), int(m["minor"])
    f.exit_code = int(m["exit"])
    f.error = int(m["error"]) if m["error"] else None
    f.ip = m["ip"] or ""
    if f.product != "NUL" and f.product not in INT32:
        return None
    if f.exit_code not in INT32 or (f.error is not None and f.error not in INT32):
        return None
    # The system version is written from unsigned numbers with "%i".
    if not all(v in INT32 or v in UINT32 for v in (f.major, f.minor)):
        return None
    if f.ip and not all(int(p) <= 255 for p in f.ip.split(".")):
        return None
    return f


def is_report_subject(subject, prefix=DEFAULT_PREFIX):
    """Whether the subject is meant as a report: it begins as post's subjects
    begin, whether or not the rest can be read."""
    return _patterns(prefix)[1].match(subject) is not None
