"""Reads the failure reports that post sent to the support mailbox and shows
which failures are frequent, on which systems and since when.

Modules: mailbox (Maildir folders and mbox files, one message at a time),
message and subject (one message read as a report), logtext (what a log
shows of its failing step), grouping (reports by failure), workers (the
messages parsed in worker processes), table, csv_output and page (the
outputs), command (the command line).
"""
