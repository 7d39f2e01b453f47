"""The CSV file: one row per report. Every cell that holds text from a mail
is inert in a spreadsheet (see safe_text.csv_cell); the numbers are the
tool's own, read from the subject."""
from .safe_text import csv_cell

CSV_COLUMNS = ["message", "message_id", "arrival", "arrival_from", "product", "system", "exit_code", "setup_error",
               "download_ip", "subject_readable", "subject", "log_characters", "log_lines", "body_notes",
               "machine", "log_bytes_left_out", "setup_error_text"]


def csv_row(r):
    f = r.fields
    text = csv_cell
    # The fields of a readable subject are numbers and addresses that its
    # pattern admitted; the rest is text from the mail.
    return [text(r.identity), text(r.message_id), iso(r.arrival), r.arrival_source,
            f.product if f else "", f.system if f else "", f.exit_code if f else "",
            f.error if f and f.error is not None else "", f.ip if f else "",
            "yes" if f else "no", text(r.subject), r.log_characters, r.log_lines, text("; ".join(r.notes)),
            text(r.machine), r.cuts.bytes_left_out if r.cuts.markers else "", text(r.error_text or "")]


def iso(when):
    return when.strftime("%Y-%m-%d %H:%M:%S UTC") if when else ""
