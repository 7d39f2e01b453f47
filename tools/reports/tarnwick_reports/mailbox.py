"""Messages of Maildir folders and mbox files, one at a time.

Each message is read up to a limit of bytes (the rest is counted, not held),
so that one huge message costs at most that much memory. Each carries where
it lies, so that the few messages the page shows can be read again at the
end instead of being held in the meantime.
"""
import datetime
import errno
import os
import re
import stat
import time

MBOX_BLOCK = 4 * 1024 * 1024
_MBOXRD_QUOTE = re.compile(rb"(?m)^>(>*From )")
_ENVELOPE_TIME = re.compile(r"[A-Z][a-z]{2} +[A-Z][a-z]{2} +\d{1,2} \d{2}:\d{2}:\d{2} \d{4}$")


class Mail:
    """One message as read from a mailbox: its identity (file name, or mbox
    file and number), its first bytes (data, None when it could not be read),
    its whole size, the file's time, from an mbox the message's "From " line,
    and its location for read_again."""
    __slots__ = ("identity", "data", "size", "cut", "file_time", "from_line", "location")

    def __init__(self, identity, data, file_time, from_line=None, size=None, cut=False, location=None):
        self.identity, self.data, self.file_time, self.from_line = identity, data, file_time, from_line
        self.size = len(data) if size is None and data is not None else size
        self.cut = cut  # whether data holds only the message's first bytes
        self.location = location


def utc(seconds):
    try:
        return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)
    except (OverflowError, OSError, ValueError):
        return None


def read_maildir_file(path, limit):
    """(Mail, None), or (Mail without data, the reason it was not read). A
    symbolic link is never followed (it may lead out of the mailbox or round
    in a loop), nor is anything opened that is not a regular file."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as e:
        reason = "a symbolic link, not followed" if e.errno == errno.ELOOP else (e.strerror or str(e))
        return Mail(path, None, None), reason
    with open(fd, "rb") as f:
        try:
            st = os.fstat(fd)
            if not stat.S_ISREG(st.st_mode):
                return Mail(path, None, None), "not a regular file"
            data = f.read(limit)
        except OSError as e:
            return Mail(path, None, None), e.strerror or str(e)
    size = max(st.st_size, len(data))
    return Mail(path, data, utc(st.st_mtime), size=size, cut=size > len(data), location=("maildir", path)), None


def maildir_messages(folder, limit, errors):
    """Messages of new/ and cur/. An entry that cannot be read is given with
    its reason and the others are still read; a folder that cannot be
    listed goes to errors."""
    for sub in ("new", "cur"):
        d = os.path.join(folder, sub)
        try:
            entries = os.scandir(d)
        except FileNotFoundError:
            continue
        except OSError as e:
            errors.append(str(e))
            continue
        with entries:
            while True:
                try:
                    entry = next(entries)
                except StopIteration:
                    break
                except OSError as e:
                    errors.append(f"{d}: {e}")
                    break
                if entry.name.startswith("."):
                    continue
                try:
                    if entry.is_dir(follow_symlinks=False):
                        continue
                except OSError:
                    pass
                yield read_maildir_file(entry.path, limit)


def mbox_envelope_time(from_line):
    # "From sender Sat Dec 12 15:21:34 2026": the delivery time, in asctime
    # form, at the end of the line.
    text = from_line[:200].decode("ascii", "replace").strip()
    m = _ENVELOPE_TIME.search(text)
    if not m:
        return None
    try:
        t = time.strptime(re.sub(" +", " ", m.group()), "%a %b %d %H:%M:%S %Y")
        return datetime.datetime(*t[:6], tzinfo=datetime.timezone.utc)
    except (ValueError, OverflowError):
        return None


def _mbox_mail(path, number, chunk, size, mtime, offset):
    """A Mail from the first bytes of an mbox message (its "From " line
    included) and the message's whole size."""
    whole = len(chunk) == size
    from_line = None
    if chunk.startswith(b"From "):
        end = chunk.find(b"\n")
        end = len(chunk) if end < 0 else end + 1
        from_line, chunk = chunk[:end], chunk[end:]
    if whole:
        if chunk.endswith(b"\n\n"):
            chunk = chunk[:-1]  # the empty line that separates messages
        elif chunk.endswith(b"\r\n\r\n"):
            chunk = chunk[:-2]
    if b">From " in chunk:
        chunk = _MBOXRD_QUOTE.sub(rb"\1", chunk)
    return Mail(f"{path}#{number}", chunk, mtime, from_line, size=size, cut=not whole,
                location=("mbox", path, offset, size, number))


def mbox_messages(path, limit):
    """Messages of an mbox file, one at a time: each begins at a line that
    starts with "From "; lines written ">From " (mboxrd) lose one ">". The
    file is read in large blocks, each byte looked at once, and cut at the
    "From " lines. A file without any "From " line is one message."""
    with open(path, "rb") as f:
        mtime = utc(os.fstat(f.fileno()).st_mtime)
        number = 0
        parts, kept, size, start = [], 0, 0, 0  # the current message
        carry, carry_at = b"", 0  # bytes not yet given to a message, and their offset

        def take(data, a, b):
            nonlocal kept, size
            size += b - a
            if kept < limit and b > a:
                piece = data[a:min(b, a + limit - kept)]
                parts.append(piece)
                kept += len(piece)

        def finish(end):
            nonlocal parts, kept, size, start, number
            chunk, whole_size, offset = b"".join(parts), size, start
            parts, kept, size, start = [], 0, 0, end
            # Anything but blank lines before the first "From " line is a
            # message of its own.
            if not chunk.strip():
                return None
            number += 1
            return _mbox_mail(path, number, chunk, whole_size, mtime, offset)

        while True:
            block = f.read(MBOX_BLOCK)
            data = carry + block if carry else block
            base, pos = carry_at, 0
            while True:
                cut = data.find(b"\nFrom ", pos)
                if cut < 0:
                    break
                take(data, pos, cut + 1)
                mail = finish(base + cut + 1)
                if mail is not None:
                    yield mail, None
                pos = cut + 1
            if not block:
                take(data, pos, len(data))
                mail = finish(base + len(data))
                if mail is not None:
                    yield mail, None
                return
            # The last bytes may begin a "\nFrom " that the next block ends.
            keep = max(pos, len(data) - 5)
            take(data, pos, keep)
            carry, carry_at = data[keep:], base + keep


def messages_of(path, limit, errors):
    """(Mail, reason it could not be read) for each message of a Maildir
    folder or an mbox file. Raises OSError when the mailbox itself cannot
    be opened."""
    if os.path.isdir(path):
        if not (os.path.isdir(os.path.join(path, "new")) or os.path.isdir(os.path.join(path, "cur"))):
            raise OSError(f"{path}: a folder without new/ or cur/ is no Maildir")
        return maildir_messages(path, limit, errors)
    return mbox_messages(path, limit)


def read_again(location, limit):
    """The message at a location that a Mail carried, read anew (the page
    shows the logs of a few messages that were not held meanwhile): (Mail,
    None) or (None, the reason it is no longer there)."""
    if location[0] == "maildir":
        mail, reason = read_maildir_file(location[1], limit)
        return (mail, None) if reason is None else (None, reason)
    _, path, offset, size, number = location
    try:
        with open(path, "rb") as f:
            mtime = utc(os.fstat(f.fileno()).st_mtime)
            f.seek(offset)
            chunk = f.read(min(size, limit))
    except OSError as e:
        return None, e.strerror or str(e)
    if not chunk.startswith(b"From ") and offset:
        return None, "the mbox file has changed since it was read"
    return _mbox_mail(path, number, chunk, size, mtime, offset), None
