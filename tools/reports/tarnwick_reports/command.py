"""tarnwick-reports MAILDIR-OR-MBOX... [--csv FILE] [--html FILE]

Reads the failure reports that post sent to the support mailbox, from Maildir
folders and mbox files, and shows which failures are frequent, on which
systems and since when:

  - a table on standard output, one row per product, exit code and setup
    error, sorted by count;
  - --csv FILE: one row per report;
  - --html FILE: one self-contained page (no scripts, nothing loaded from
    elsewhere) with bar charts and, per group, the newest log's lines around
    its failing step and the whole log one click away.

Mail that is no report (spam, foreign mail, mail that cannot be parsed) is
counted and skipped. Reports are read one at a time; per group only counts,
the systems seen, the first and last arrival and the newest log are kept, so
memory does not grow with the number of reports.
"""
import argparse
import csv
import os
import sys

from .csv_output import CSV_COLUMNS
from .grouping import Tally
from .page import write_html
from .table import print_table
from .workers import read_all

def main(argv):
    parser = argparse.ArgumentParser(prog="tarnwick-reports",
                                     description="Groups post's failure reports from Maildir folders and mbox files.")
    parser.add_argument("mailboxes", nargs="+", metavar="MAILDIR-OR-MBOX")
    parser.add_argument("--csv", metavar="FILE", help="write one row per report")
    parser.add_argument("--html", metavar="FILE", help="write a self-contained page")
    parser.add_argument("--jobs", type=int, metavar="N", default=len(os.sched_getaffinity(0)),
                        help="parse mail in N processes (default: one per processor)")
    args = parser.parse_args(argv)

    tally, warnings, errors = Tally(), [], []
    try:
        csv_file = open(args.csv, "w", newline="", encoding="utf-8") if args.csv else None
        if args.html:
            open(args.html, "a").close()  # fails now rather than after reading everything
    except OSError as e:
        print(f"tarnwick-reports: {e}", file=sys.stderr)
        return 1
    try:
        writer = None
        if csv_file:
            writer = csv.writer(csv_file)
            writer.writerow(CSV_COLUMNS)
        read_all(args.mailboxes, tally, writer, warnings, errors, max(1, args.jobs))
    finally:
        if csv_file:
            csv_file.close()
    out = open(sys.stdout.fileno(), "w", encoding="utf-8", errors="replace", closefd=False)
    print_table(tally, out)
    out.flush()
    if args.html:
        try:
            write_html(tally, args.html)
        except OSError as e:
            errors.append(str(e))
    # Mail that the parser gives up on is skipped, not an error of the run;
    # a mailbox that cannot be opened is.
    for text in warnings + errors:
        print("tarnwick-reports: " + text, file=sys.stderr)
    return 1 if errors else 0

