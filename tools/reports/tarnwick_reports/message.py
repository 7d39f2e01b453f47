"""One message read as a report: its headers, its arrival, the machine that
sent it, and its log text.

Everything here is read from mail that anyone can send, so each step is
bounded: the header block and each header's text have a length limit, the
charsets are those of real mail, and text is made safe before it leaves.
"""
import binascii
import datetime
import email.message
import email.parser
import email.policy
import email.utils
import functools
import re

from . import logtext
from .charsets import decode_words, mail_codec
from .mailbox import mbox_envelope_time
from .safe_text import clean, shortened
from .subject import DEFAULT_PREFIX, is_report_subject, parse_subject

# Bounds on what one message can cost.
MAX_HEADER_BLOCK = 256 * 1024       # bytes of the header block given to the mail parser
MAX_HEADER_RAW = 16 * 1024          # characters of one header read (encoded words take room)
MAX_HEADER_TEXT = 1000              # characters of a subject or Message-ID kept

HEADER_PARSER = email.parser.BytesParser(policy=email.policy.compat32)
_END_OF_HEADERS = re.compile(rb"\r?\n\r?\n")
# A line the mail parser takes as part of the header block (its own rule).
_HEADER_LINE = re.compile(rb"From |[\041-\071\073-\176]*:|[\t ]")
_FOLD = re.compile(r"\r?\n(?=[ \t])")
_CLIENT = re.compile(r"\[(?:IPv6:)?([0-9A-Fa-f:.]{2,45})\]")


class Report:
    """What the outputs need of one report; its log is not held (see
    read_log)."""
    __slots__ = ("identity", "location", "subject", "subject_length", "fields", "arrival", "arrival_source",
                 "message_id", "machine", "notes", "log_characters", "log_lines", "cuts", "error_text",
                 "bounds", "unknown_charset")


def header_text(msg, name, limit=MAX_HEADER_TEXT):
    """(text, length before the cut) of a header: unfolded, encoded words
    decoded, safe to show, at most limit characters; (None, 0) when there is
    no such header."""
    raw = msg.get(name)
    if raw is None:
        return None, 0
    full = str(raw)
    raw = full[:MAX_HEADER_RAW]
    text = _FOLD.sub("", raw) if "\n" in raw else raw
    # Bytes that are no ASCII arrive as surrogate escapes; show them as
    # replacement characters, before encoded words add text of their own.
    text = text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
    text = clean(decode_words(text))
    length = len(text) if len(full) <= MAX_HEADER_RAW else len(full)
    return shortened(text, limit)[0], length


def parse_date(text):
    try:
        when = email.utils.parsedate_to_datetime(re.sub(r"\s+", " ", text[:200]).strip())
        if when is None:
            return None
        if when.tzinfo is None:
            when = when.replace(tzinfo=datetime.timezone.utc)
        return when.astimezone(datetime.timezone.utc)
    except (TypeError, ValueError, IndexError, OverflowError):
        return None


def arrival_of(msg, mail):
    """The arrival time from the delivery headers (the newest Received,
    Delivery-Date, the mbox envelope line), else the file time; and which one
    it was."""
    received = msg.get("Received")
    if received is not None:
        when = parse_date(str(received)[:MAX_HEADER_RAW].rpartition(";")[2])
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


def client_address(msg):
    """The address of the machine that handed the mail to the support
    mailbox's server, as the newest Received line records it (its "from"
    part), or ""."""
    received = msg.get("Received")
    if received is None:
        return ""
    text = str(received)[:2048].lstrip()
    if not text.lower().startswith("from"):
        return ""
    by = text.find(" by ")
    m = _CLIENT.search(text, 0, by if by >= 0 else len(text))
    return m.group(1).lower() if m else ""


@functools.lru_cache(maxsize=256)
def charset_of(content_type):
    """The charset parameter of a Content-Type value (us-ascii without one),
    as the mail parser reads it; reports repeat the same few values."""
    if content_type is None:
        return "us-ascii"
    probe = email.message.Message()
    probe["Content-Type"] = str(content_type)[:MAX_HEADER_RAW]
    return probe.get_content_charset() or "us-ascii"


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


def decode_body(msg, raw):
    """(log text, notes, whether the charset was unknown). The body is taken
    by its Content-Transfer-Encoding and then its charset; what cannot be
    read is replaced, never fatal."""
    notes = []
    if msg.get_content_maintype() == "multipart":
        notes.append("multipart body: read as text")
    cte = str(msg.get("Content-Transfer-Encoding", ""))[:100].strip().lower()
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
    codec = mail_codec(charset)
    unknown = codec is None
    if unknown:
        notes.append(f"unknown charset {charset[:100]!r}: read as iso-8859-1")
        codec, charset = "latin-1", "iso-8859-1"
    text = data.decode(codec, "replace")
    text = clean(text)
    if "\ufffd" in text and not notes:
        notes.append(f"bytes that are not {charset} replaced")
    if text.startswith("\ufeff"):
        text = text[1:]
    return text, notes, unknown


def parse_head(data):
    """(headers parsed by the mail parser, body bytes, whether the header
    block was longer than the parser is given). As for the parser, the
    header block ends at the first empty line or at the first line that is
    no header; only the header block goes through the parser, which keeps a
    report of a few MiB cheap."""
    end = _END_OF_HEADERS.search(data)
    head_end = len(data) if end is None else end.start()
    body_start = len(data) if end is None else end.end()
    # Lines beyond the part that the parser is given are not looked at one
    # by one: millions of short header lines would cost seconds.
    pos, scan_end = 0, min(head_end, MAX_HEADER_BLOCK)
    while pos < scan_end:
        if not _HEADER_LINE.match(data, pos):
            head_end = body_start = pos
            break
        nl = data.find(b"\n", pos, head_end)
        pos = head_end if nl < 0 else nl + 1
    # A longer header block is cut where the limit falls, inside a line if
    # need be: a huge Subject line is then read up to there, not dropped.
    long_head = head_end > MAX_HEADER_BLOCK
    head = data[:MAX_HEADER_BLOCK] if long_head else data[:head_end]
    msg = HEADER_PARSER.parsebytes(head + b"\n", headersonly=True)
    return msg, data[body_start:], long_head


def read_report(mail, prefix=DEFAULT_PREFIX):
    """A Report, or the reason why the message is no report."""
    msg, body, long_head = parse_head(mail.data)
    subject, subject_length = header_text(msg, "Subject")
    if subject is None:
        return None, "no subject"
    if not is_report_subject(subject, prefix):
        return None, "not a report"
    r = Report()
    r.identity = mail.identity
    r.location = mail.location
    r.bounds = []
    if long_head:
        r.bounds.append("header block")
    if mail.cut:
        r.bounds.append("message size")
    r.subject, r.subject_length = subject, subject_length
    if subject_length > len(subject):
        r.bounds.append("subject length")
    r.message_id = header_text(msg, "Message-ID")[0] or ""
    r.fields = parse_subject(subject, prefix) if subject_length == len(subject) else None
    r.arrival, r.arrival_source = arrival_of(msg, mail)
    r.machine = client_address(msg)
    log, r.notes, r.unknown_charset = decode_body(msg, body)
    if long_head:
        r.notes.append(f"header block longer than {MAX_HEADER_BLOCK // 1024} KiB: read up to there")
    if subject_length > len(subject):
        r.notes.append(f"subject of {subject_length} characters: the first {len(subject)} kept")
    if mail.cut:
        r.notes.append(f"message of {mail.size} bytes: its first {len(mail.data)} bytes read")
    r.log_characters = len(log)
    r.log_lines = log.count("\n") + (1 if log and not log.endswith("\n") else 0)
    r.cuts = logtext.cuts_of(log)
    r.error_text = logtext.setup_error_text(log) if r.fields and r.fields.error else None
    return r, None


def read_log(mail):
    """(log text, notes, Message-ID) of a message, as read_report reads
    them."""
    msg, body, _ = parse_head(mail.data)
    log, notes, _ = decode_body(msg, body)
    return log, notes, header_text(msg, "Message-ID")[0] or ""
