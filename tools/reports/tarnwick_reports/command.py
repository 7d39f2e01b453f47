"""tarnwick-reports MAILDIR-OR-MBOX... [--csv FILE] [--html FILE] [options]

Reads the failure reports that post sent to the support mailbox, from Maildir
folders and mbox files, and shows which failures are frequent, since when,
in which versions and what changed:

  - a table on standard output, one row per exit code and setup error, sorted
    by count, with the machines, versions and systems seen;
  - --csv FILE: one row per report;
  - --html FILE: one self-contained page (no scripts, nothing loaded from
    elsewhere): what changed at the top (new in the latest version, gone
    from it, spikes, rising errors, new since the last run), reports per
    day, and per group its versions, trend line and a few example logs
    around their failing step;
  - --state FILE: what the runs have seen, kept between runs.

Mail that is no report (spam, foreign mail, mail that cannot be parsed) is
counted and skipped; nothing in a mailbox stops the run.
"""
import argparse
import csv
import datetime
import sys
import types

from . import state as state_file
from . import trends
from .csv_output import CSV_COLUMNS, csv_row
from .grouping import Tally
from .page import write_html
from .safe_text import for_terminal
from .subject import DEFAULT_PREFIX, PREFIX_FORM
from .table import print_table
from .workers import Settings, processors, read_all


def _day_or_time(text, end):
    """A UTC time from YYYY-MM-DD (the day's start, or for --until its end)
    or YYYY-MM-DDTHH:MM[:SS]."""
    try:
        when = datetime.datetime.fromisoformat(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is no date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)")
    if when.tzinfo is None:
        when = when.replace(tzinfo=datetime.timezone.utc)
    if end and len(text) == 10:
        when += datetime.timedelta(days=1)
    return when.astimezone(datetime.timezone.utc)


def _prefix(text):
    if not PREFIX_FORM.fullmatch(text):
        raise argparse.ArgumentTypeError(f"{text!r}: a prefix is 1 to 32 letters, digits, '_', '.' or '-'")
    return text


def _positive(kind):
    def parse(text):
        try:
            value = kind(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is no number")
        if value <= 0:
            raise argparse.ArgumentTypeError(f"{text!r} is not above 0")
        return value
    return parse


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="tarnwick-reports",
                                     description="Groups post's failure reports from Maildir folders and mbox files.")
    parser.add_argument("mailboxes", nargs="+", metavar="MAILDIR-OR-MBOX")
    parser.add_argument("--csv", metavar="FILE", help="write one row per report")
    parser.add_argument("--html", metavar="FILE", help="write a self-contained page")
    parser.add_argument("--state", metavar="FILE",
                        help="read what earlier runs saw from FILE (if it exists) and write this run's into it; "
                             "the page marks the groups that are new since the last run")
    parser.add_argument("--since", metavar="DATE", type=lambda t: _day_or_time(t, False),
                        help="only reports that arrived at or after DATE (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, UTC)")
    parser.add_argument("--until", metavar="DATE", type=lambda t: _day_or_time(t, True),
                        help="only reports that arrived before the end of DATE (a day) or before DATE (a time)")
    parser.add_argument("--subject-prefix", metavar="PREFIX", type=_prefix, default=DEFAULT_PREFIX,
                        help=f"the prefix that post writes before the product in the subject (default {DEFAULT_PREFIX})")
    parser.add_argument("--jobs", type=_positive(int), metavar="N", default=processors(),
                        help="parse mail in N processes (default: one per processor)")
    parser.add_argument("--message-seconds", type=_positive(float), metavar="S", default=20.0,
                        help="skip a message whose reading takes longer than S seconds (default 20)")
    parser.add_argument("--message-mib", type=_positive(int), metavar="N", default=32,
                        help="read at most the first N MiB of each message (default 32)")
    return parser.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    settings = Settings(args.subject_prefix, args.message_mib * 1024 * 1024, args.message_seconds)
    tally, warnings, errors = Tally(args.subject_prefix), [], []

    def fail(text):
        print("tarnwick-reports: " + for_terminal(text), file=sys.stderr)
        return 1

    previous = state_file.State()
    if args.state:
        try:
            previous = state_file.load(args.state)
        except state_file.StateError as e:
            return fail(str(e))
    try:
        csv_file = open(args.csv, "w", newline="", encoding="utf-8", errors="replace") if args.csv else None
        if args.html:
            open(args.html, "a").close()  # fails now rather than after reading everything
    except OSError as e:
        return fail(str(e))

    writer = None
    if csv_file:
        writer = csv.writer(csv_file)
        writer.writerow(CSV_COLUMNS)

    def take(result):
        identity, report, reason, warning = result
        tally.messages += 1
        if report is None:
            tally.skip(reason, identity if warning is not None else None)
            return
        when = report.arrival
        if (args.since and (when is None or when < args.since)) or (args.until and (when is None or when >= args.until)):
            tally.outside_range += 1
            return
        tally.add_report(report)
        if writer:
            writer.writerow(csv_row(report))

    try:
        read_all(args.mailboxes, take, settings, warnings, errors, args.jobs)
    finally:
        if csv_file:
            csv_file.close()
    new_groups = state_file.new_since(previous, tally) if args.state else []
    findings = trends.find(tally, new_groups)
    out = open(sys.stdout.fileno(), "w", encoding="utf-8", errors="replace", closefd=False)
    print_table(tally, out)
    out.flush()
    if args.html:
        page_settings = types.SimpleNamespace(state_given=bool(args.state), last_run=previous.last_run,
                                              message_bytes=settings.message_bytes)
        try:
            write_html(tally, findings, page_settings, args.html)
        except OSError as e:
            errors.append(str(e))
    if args.state:
        try:
            state_file.save(args.state, previous, tally)
        except OSError as e:
            errors.append(f"{args.state}: the state was not written: {e}")
    # Mail that the parser gives up on is skipped, not an error of the run;
    # a mailbox that cannot be opened is.
    for text in warnings + errors:
        print("tarnwick-reports: " + for_terminal(text), file=sys.stderr)
    return 1 if errors else 0
