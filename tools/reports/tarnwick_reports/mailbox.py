"""Messages of Maildir folders and mbox files, one at a time."""
import datetime
import os
import re
import time

class Mail:
    """One message as read from a mailbox: its identity (file name, or mbox
    file and number), its bytes, the file's time and, from an mbox, the
    message's "From " line."""
    __slots__ = ("identity", "data", "file_time", "from_line")

    def __init__(self, identity, data, file_time, from_line=None):
        self.identity, self.data, self.file_time, self.from_line = identity, data, file_time, from_line


def maildir_messages(folder):
    for sub in ("new", "cur"):
        d = os.path.join(folder, sub)
        if not os.path.isdir(d):
            continue
        with os.scandir(d) as entries:
            for entry in entries:
                if entry.name.startswith(".") or not entry.is_file():
                    continue
                try:
                    with open(entry.path, "rb") as f:
                        data = f.read()
                    mtime = entry.stat().st_mtime
                except OSError as e:
                    yield Mail(entry.path, None, None), e
                    continue
                yield Mail(entry.path, data, utc(mtime)), None


def mbox_envelope_time(from_line):
    # "From sender Sat Dec 12 15:21:34 2026": the delivery time, in asctime
    # form, at the end of the line.
    text = from_line.decode("ascii", "replace").strip()
    m = re.search(r"[A-Z][a-z]{2} +[A-Z][a-z]{2} +\d{1,2} \d{2}:\d{2}:\d{2} \d{4}$", text)
    if not m:
        return None
    try:
        t = time.strptime(re.sub(" +", " ", m.group()), "%a %b %d %H:%M:%S %Y")
    except ValueError:
        return None
    return datetime.datetime(*t[:6], tzinfo=datetime.timezone.utc)


def mbox_messages(path):
    """Messages of an mbox file, one at a time: each begins at a line that
    starts with "From "; lines written ">From " (mboxrd) lose one ">". The
    file is read in large blocks and cut at the "From " lines. A file
    without any "From " line is one message."""
    mtime = utc(os.stat(path).st_mtime)
    number = 0

    def mail(chunk):
        nonlocal number
        number += 1
        from_line = None
        if chunk.startswith(b"From "):
            end = chunk.find(b"\n")
            end = len(chunk) if end < 0 else end + 1
            from_line, chunk = chunk[:end], chunk[end:]
        if chunk.endswith(b"\n\n"):
            chunk = chunk[:-1]  # the empty line that separates messages
        elif chunk.endswith(b"\r\n\r\n"):
            chunk = chunk[:-2]
        if b">From " in chunk:
            chunk = _MBOXRD_QUOTE.sub(rb"\1", chunk)
        return Mail(f"{path}#{number}", chunk, mtime, from_line)

    with open(path, "rb") as f:
        pending = b""
        while True:
            block = f.read(_MBOX_BLOCK)
            pending += block
            start = 0
            while True:
                cut = pending.find(b"\nFrom ", start + 1 if start else 0)
                if cut < 0:
                    break
                # Anything but blank lines before the first "From " line
                # is a message of its own.
                if start or pending[:cut + 1].strip():
                    yield mail(pending[start:cut + 1]), None
                start = cut + 1
            pending = pending[start:]
            if not block:
                break
        if pending.strip():
            yield mail(pending), None


_MBOX_BLOCK = 4 * 1024 * 1024
_MBOXRD_QUOTE = re.compile(rb"(?m)^>(>*From )")


def messages_of(path):
    if os.path.isdir(path):
        if not (os.path.isdir(os.path.join(path, "new")) or os.path.isdir(os.path.join(path, "cur"))):
            raise OSError(f"{path}: a folder without new/ or cur/ is no Maildir")
        return maildir_messages(path)
    return mbox_messages(path)


def utc(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)

