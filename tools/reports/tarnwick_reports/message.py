"""One message read as a report: its headers, arrival and log text."""
import binascii
import codecs
import datetime
import email.message
import email.parser
import email.policy
import email.utils
import functools
import re

from email.header import decode_header, make_header

from .mailbox import mbox_envelope_time
from .subject import is_report_subject, parse_subject

HEADER_PARSER = email.parser.BytesParser(policy=email.policy.compat32)


def header_text(msg, name):
    """A header's value as text: unfolded, encoded words decoded; None when
    there is no such header."""
    raw = msg.get(name)
    if raw is None:
        return None
    raw = str(raw)
    text = re.sub(r"\r?\n(?=[ \t])", "", raw) if "\n" in raw else raw
    if "=?" in text:
        try:
            text = str(make_header(decode_header(text)))
        except Exception:  # a damaged encoded word stays as written
            pass
    # Bytes that are no ASCII arrive as surrogate escapes; show them as
    # replacement characters.
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def arrival_of(msg, mail):
    """The arrival time from the delivery headers (the newest Received,
    Delivery-Date, the mbox envelope line), else the file time; and which one
    it was."""
    received = msg.get("Received")
    if received is not None:
        stamp = str(received).rpartition(";")[2].strip()
        when = parse_date(stamp)
        if when:
            return when, "Received"
    delivery = msg.get("Delivery-Date")
    if delivery is not None:
        when = parse_date(str(delivery))
        if when:
            return when, "Delivery-Date"
    if mail.from_line:
        when = mbox_envelope_time(mail.from_line)
        if when:
            return when, "mbox From line"
    return mail.file_time, "file time"


def parse_date(text):
    try:
        when = email.utils.parsedate_to_datetime(re.sub(r"\s+", " ", text).strip())
    except (TypeError, ValueError, IndexError, OverflowError):
        return None
    if when is None:
        return None
    if when.tzinfo is None:
        when = when.replace(tzinfo=datetime.timezone.utc)
    return when.astimezone(datetime.timezone.utc)


def decode_body(msg, raw):
    """The report's log text and notes on how it was read. The body is taken
    by its Content-Transfer-Encoding and then its charset; what cannot be
    read is replaced, never fatal."""
    notes = []
    if msg.get_content_maintype() == "multipart":
        notes.append("multipart body: read as text")
    cte = str(msg.get("Content-Transfer-Encoding", "")).strip().lower()
    if cte == "base64":
        data, note = decode_base64(raw)
        if note:
            notes.append(note)
    elif cte == "quoted-printable":
        data = binascii.a2b_qp(raw)
    else:
        if cte not in ("", "7bit", "8bit", "binary"):
            notes.append(f"unknown transfer encoding {cte!r}: read as it is")
        data = raw
    charset = charset_of(msg.get("Content-Type"))
    if not is_text_charset(charset):
        notes.append(f"unknown charset {charset!r}: read as iso-8859-1")
        charset = "iso-8859-1"
    text = data.decode(charset, "replace")
    if "\ufffd" in text and not notes:
        notes.append(f"bytes that are not {charset} replaced")
    if text.startswith("\ufeff"):
        text = text[1:]
    return text, notes


@functools.lru_cache(maxsize=256)
def charset_of(content_type):
    """The charset parameter of a Content-Type value (us-ascii without one),
    as the mail parser reads it; reports repeat the same few values."""
    if content_type is None:
        return "us-ascii"
    probe = email.message.Message()
    probe["Content-Type"] = str(content_type)
    return probe.get_content_charset() or "us-ascii"


@functools.lru_cache(maxsize=256)
def is_text_charset(charset):
    """Whether Python can decode bytes of this charset into text; names of
    byte-to-byte codecs such as "hex" or "zlib" are no charsets."""
    try:
        return codecs.lookup(charset)._is_text_encoding
    except (LookupError, UnicodeError, ValueError):
        return False


_BASE64_JUNK = re.compile(rb"[^A-Za-z0-9+/=]")
_BASE64_ONLY = re.compile(rb"[A-Za-z0-9+/=]*")


def decode_base64(raw):
    chars = raw.translate(None, b"\r\n\t ")
    if not _BASE64_ONLY.fullmatch(chars):
        chars = _BASE64_JUNK.sub(b"", chars)
    note = None
    if b"=" in chars.rstrip(b"="):
        note = "padding inside the base64 text"
    whole = len(chars) - len(chars) % 4
    if whole != len(chars):
        note = f"base64 cut off ({len(chars) % 4} characters left over)"
        chars = chars[:whole]
    try:
        return binascii.a2b_base64(chars), note
    except binascii.Error:
        # Padding in the wrong place: decode quad by quad, as far as it goes.
        out = bytearray()
        for i in range(0, len(chars), 4):
            try:
                out += binascii.a2b_base64(chars[i:i + 4])
            except binascii.Error:
                return bytes(out), f"base64 damaged at character {i}"
        return bytes(out), note


class Report:
    __slots__ = ("identity", "subject", "fields", "arrival", "arrival_source", "log", "notes", "message_id")


_END_OF_HEADERS = re.compile(rb"\r?\n\r?\n")
# A line the mail parser takes as part of the header block (its own rule).
_HEADER_LINE = re.compile(rb"From |[\041-\071\073-\176]*:|[\t ]")


def parse_head(data):
    """The message's headers, parsed by the mail parser, and its body bytes.
    Only the header block goes through the parser; the body is taken as it
    is, which keeps a report of a few MiB cheap. As for the parser, the
    header block ends at the first empty line or at the first line that is
    no header."""
    end = _END_OF_HEADERS.search(data)
    head_end = len(data) if end is None else end.start()
    body_start = len(data) if end is None else end.end()
    pos = 0
    while pos < head_end:
        if not _HEADER_LINE.match(data, pos):
            head_end = body_start = pos
            break
        nl = data.find(b"\n", pos, head_end)
        pos = head_end if nl < 0 else nl + 1
    msg = HEADER_PARSER.parsebytes(data[:head_end] + b"\n", headersonly=True)
    return msg, data[body_start:]


def read_report(mail):
    """A Report, or the reason why the message is no report."""
    msg, body = parse_head(mail.data)
    subject = header_text(msg, "Subject")
    if subject is None:
        return None, "no subject"
    if not is_report_subject(subject):
        return None, "not a report"
    r = Report()
    r.identity = mail.identity
    r.message_id = header_text(msg, "Message-ID") or ""
    r.subject = subject
    r.fields = parse_subject(subject)
    r.arrival, r.arrival_source = arrival_of(msg, mail)
    r.log, r.notes = decode_body(msg, body)
    return r, None

