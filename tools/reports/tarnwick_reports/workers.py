"""Reading every message of the mailboxes, parsed in worker processes.

No message stops the run: each has a time limit (a timer of processor
time in the process that parses it, so that a busy machine does not make
good mail late, and a watchdog in the main process that ends a worker still
on one message well after that limit); a worker that dies (killed, out of memory) is noticed at once,
its batch is read again by a new worker, and a message that a worker dies on
twice is skipped and named.
"""
import collections
import multiprocessing
import multiprocessing.connection
import os
import signal
import time

from .mailbox import messages_of
from .message import read_report
from .subject import DEFAULT_PREFIX

# Messages go to the workers in batches of at most this many messages or
# bytes; at most two batches per worker are read ahead, so memory stays
# bounded however large the mailbox is.
BATCH_MESSAGES = 500
BATCH_BYTES = 16 * 1024 * 1024
MAX_WARNINGS = 20
# A worker still on one message after twice its limit and this many seconds
# (of the clock: a loaded machine gives less processor time) is stuck in code
# that the timer cannot interrupt: it is killed.
WATCHDOG_GRACE = 10.0


class Settings:
    """How messages are read: the subject's prefix, the bytes of a message
    read, the time one message may take."""

    def __init__(self, prefix=DEFAULT_PREFIX, message_bytes=32 * 1024 * 1024, message_seconds=20.0):
        self.prefix, self.message_bytes, self.message_seconds = prefix, message_bytes, message_seconds


class MessageTimeout(BaseException):
    """Raised by the timer inside a message's parsing; a BaseException so
    that no handler for damaged mail takes it."""


def _on_alarm(signum, frame):
    raise MessageTimeout()


class Done:
    """A message's result that is already known (a batch read again after a
    worker died carries the result of the message it died on)."""
    __slots__ = ("result",)

    def __init__(self, result):
        self.result = result


def examine(item, settings):
    """One message: (identity, report or None, reason it is no report,
    warning)."""
    if isinstance(item, Done):
        return item.result
    mail, error = item
    if error is not None:
        return mail.identity, None, "could not be read", f"{error}"
    signal.setitimer(signal.ITIMER_PROF, settings.message_seconds)
    try:
        report, reason = read_report(mail, settings.prefix)
        return mail.identity, report, reason, None
    except MessageTimeout:
        return mail.identity, None, "took too long", f"took longer than {settings.message_seconds:g} s"
    except Exception as e:  # a message the parser gives up on
        return mail.identity, None, "could not be parsed", f"{type(e).__name__}: {e}"
    finally:
        signal.setitimer(signal.ITIMER_PROF, 0)


def batches(paths, settings, errors):
    batch, size = [], 0
    for path in paths:
        try:
            for item in messages_of(path, settings.message_bytes, errors):
                batch.append(item)
                size += len(item[0].data or b"")
                if len(batch) >= BATCH_MESSAGES or size >= BATCH_BYTES:
                    yield batch
                    batch, size = [], 0
        except OSError as e:
            errors.append(str(e))
    if batch:
        yield batch


def _worker_main(conn, progress, settings):
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGPROF, _on_alarm)
    while True:
        try:
            job = conn.recv()
        except (EOFError, OSError):
            return
        if job is None:
            return
        batch_id, items = job
        results = []
        for i, item in enumerate(items):
            progress[0], progress[1] = i, time.monotonic()
            results.append(examine(item, settings))
        progress[0] = -1
        conn.send((batch_id, results))


def _death(exitcode):
    if exitcode is not None and exitcode < 0:
        try:
            return f"killed by {signal.Signals(-exitcode).name}"
        except ValueError:
            return f"killed by signal {-exitcode}"
    return f"ended with status {exitcode}"


class _Worker:
    def __init__(self, context, settings):
        self.progress = context.Array("d", 2, lock=False)
        self.progress[0] = -1
        self.conn, child = context.Pipe()
        self.process = context.Process(target=_worker_main, args=(child, self.progress, settings), daemon=True)
        self.process.start()
        child.close()
        self.job = None  # (batch_id, items)

    def stop(self):
        try:
            self.conn.send(None)
        except OSError:
            pass
        self.process.join(timeout=5)
        if self.process.is_alive():
            self.process.kill()
            self.process.join()
        self.conn.close()


class Pool:
    """Worker processes that parse batches of messages; results are given
    in the mailboxes' order."""

    def __init__(self, jobs, settings, warn):
        self.context = multiprocessing.get_context("fork")
        self.settings, self.warn = settings, warn
        self.workers = [_Worker(self.context, settings) for _ in range(jobs)]
        self.died_on = set()  # (batch, index) of messages a worker died on once

    def close(self):
        for w in self.workers:
            w.stop()

    def run(self, source, take):
        queue = collections.deque()  # (batch_id, items) to give to a worker
        done = {}  # batch_id: results, until their turn comes
        next_id = next_take = 0
        exhausted = False
        ahead = 2 * len(self.workers)
        while True:
            # Read ahead while there is room, and hand batches to idle workers.
            while not exhausted and len(queue) + self._busy() + len(done) < ahead:
                batch = next(source, None)
                if batch is None:
                    exhausted = True
                    break
                queue.append((next_id, batch))
                next_id += 1
            for w in self.workers:
                if w.job is None and queue:
                    self._give(w, queue.popleft(), queue)
            while next_take in done:
                take(done.pop(next_take))
                next_take += 1
            if exhausted and not queue and not self._busy() and not done:
                return
            self._wait(done, queue)

    def _busy(self):
        return sum(1 for w in self.workers if w.job is not None)

    def _give(self, w, job, queue):
        w.job = job
        w.progress[0], w.progress[1] = -1, time.monotonic()
        try:
            w.conn.send(job)
        except OSError:  # it died while it waited for work
            w.process.join(timeout=5)
            self._replace(w, queue, _death(w.process.exitcode))

    def _wait(self, done, queue):
        busy = [w for w in self.workers if w.job is not None]
        if not busy:
            return
        waitables = {}
        for w in busy:
            waitables[w.conn] = w
            waitables[w.process.sentinel] = w
        ready = multiprocessing.connection.wait(list(waitables), timeout=1.0)
        handled = set()
        for r in ready:
            w = waitables[r]
            if id(w) in handled:
                continue
            handled.add(id(w))
            if r is w.conn or w.conn.poll():
                try:
                    batch_id, results = w.conn.recv()
                    done[batch_id] = results
                    w.job = None
                    continue
                except (EOFError, OSError):
                    pass
            w.process.join(timeout=5)
            self._replace(w, queue, _death(w.process.exitcode))
        self._watchdog(queue)

    def _watchdog(self, queue):
        limit = 2 * self.settings.message_seconds + WATCHDOG_GRACE
        now = time.monotonic()
        for w in list(self.workers):
            if w.job is not None and w.progress[0] >= 0 and now - w.progress[1] > limit:
                w.process.kill()
                w.process.join()
                self._replace(w, queue, None, timed_out=True)

    def _replace(self, w, queue, death, timed_out=False):
        """A worker ended (or was ended) during its batch: a new one takes
        its place and the batch goes back to the front of the queue, the
        message it was on marked when that message is to blame."""
        batch_id, items = w.job
        index = int(w.progress[0])
        if 0 <= index < len(items) and not isinstance(items[index], Done):
            mail = items[index][0]
            items = list(items)
            if timed_out:
                seconds = self.settings.message_seconds
                items[index] = Done((mail.identity, None, "took too long",
                                     f"took longer than {seconds:g} s (its worker was stopped)"))
                self.warn(f"{mail.identity}: a worker was stopped after {seconds:g} s on this message; "
                          f"the rest of its batch is read again")
            elif (batch_id, index) in self.died_on:
                items[index] = Done((mail.identity, None, "worker died",
                                     f"a worker process died twice while reading it ({death})"))
            else:
                self.warn(f"a worker process died ({death}) while reading {mail.identity}; "
                          f"its batch is read again")
                self.died_on.add((batch_id, index))
        elif death:
            self.warn(f"a worker process died ({death}); its batch is read again")
        queue.appendleft((batch_id, items))
        w.conn.close()
        self.workers[self.workers.index(w)] = _Worker(self.context, self.settings)


def read_all(paths, take, settings, warnings, errors, jobs=1):
    """Reads every message of the mailboxes in order and gives each result
    (identity, report or None, reason, warning) to take. With jobs > 1 the
    messages are parsed by that many worker processes while this one reads
    the next batches."""
    def warn(text):
        if len(warnings) < MAX_WARNINGS:
            warnings.append(text)

    def take_all(results):
        for result in results:
            if result[3] is not None:
                if len(warnings) < MAX_WARNINGS:
                    warnings.append(f"{result[0]}: skipped: {result[3]}")
                elif len(warnings) == MAX_WARNINGS:
                    warnings.append("further messages skipped for the same reasons are counted only")
            take(result)

    source = batches(paths, settings, errors)
    if jobs <= 1:
        previous = signal.signal(signal.SIGPROF, _on_alarm)
        try:
            for batch in source:
                take_all([examine(item, settings) for item in batch])
        finally:
            signal.signal(signal.SIGPROF, previous)
        return
    pool = Pool(jobs, settings, warn)
    try:
        pool.run(source, take_all)
    finally:
        pool.close()


def processors():
    return len(os.sched_getaffinity(0))
