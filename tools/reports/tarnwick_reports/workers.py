"""Reading every message of the mailboxes, parsed in worker processes."""
import multiprocessing

from .csv_output import csv_row
from .mailbox import messages_of
from .message import read_report

# Messages go to the workers in batches of at most this many messages or
# bytes; two batches are in flight at a time, so memory stays bounded however
# large the mailbox is.
BATCH_MESSAGES = 500
BATCH_BYTES = 16 * 1024 * 1024
MAX_WARNINGS = 20


def examine(item):
    """One message, in a worker: (identity, report or None, reason it is no
    report, warning)."""
    mail, error = item
    if error is not None:
        return mail.identity, None, "could not be read", f"{error}"
    try:
        report, reason = read_report(mail)
        return mail.identity, report, reason, None
    except Exception as e:  # a message the parser gives up on
        return mail.identity, None, "could not be parsed", f"{type(e).__name__}: {e}"


def batches(paths, errors):
    batch, size = [], 0
    for path in paths:
        try:
            for item in messages_of(path):
                batch.append(item)
                size += len(item[0].data or b"")
                if len(batch) >= BATCH_MESSAGES or size >= BATCH_BYTES:
                    yield batch
                    batch, size = [], 0
        except OSError as e:
            errors.append(str(e))
    if batch:
        yield batch


def read_all(paths, tally, csv_writer, warnings, errors, jobs=1):
    """Reads every message of the mailboxes in order into the tally (and the
    CSV). With jobs > 1 the messages are parsed by that many worker
    processes while this one reads the next batch."""
    def take(results):
        for identity, report, reason, warning in results:
            tally.messages += 1
            if warning is not None:
                if len(warnings) < MAX_WARNINGS:
                    warnings.append(f"{identity}: skipped: {warning}")
                elif len(warnings) == MAX_WARNINGS:
                    warnings.append("further messages skipped for the same reasons are counted only")
            if report is None:
                tally.skip(reason, identity if warning is not None else None)
                continue
            tally.add_report(report)
            if csv_writer:
                csv_writer.writerow(csv_row(report))

    if jobs <= 1:
        for batch in batches(paths, errors):
            take(map(examine, batch))
        return
    with multiprocessing.get_context("fork").Pool(jobs) as pool:
        pending = None
        for batch in batches(paths, errors):
            submitted = pool.map_async(examine, batch, chunksize=max(1, len(batch) // (4 * jobs)))
            if pending is not None:
                take(pending.get())
            pending = submitted
        if pending is not None:
            take(pending.get())

