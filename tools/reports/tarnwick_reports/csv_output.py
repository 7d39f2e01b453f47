"""The CSV file: one row per report."""

CSV_COLUMNS = ["message", "message_id", "arrival", "arrival_from", "product", "system", "exit_code", "setup_error",
               "download_ip", "subject_readable", "subject", "log_characters", "log_lines", "body_notes"]


def csv_row(r):
    f = r.fields
    return [r.identity, r.message_id, iso(r.arrival), r.arrival_source,
            f.product if f else "", f.system if f else "", f.exit_code if f else "",
            f.error if f and f.error is not None else "", f.ip if f else "",
            "yes" if f else "no", r.subject, len(r.log), r.log.count("\n") + (1 if r.log and not r.log.endswith("\n") else 0),
            "; ".join(r.notes)]


def iso(when):
    return when.strftime("%Y-%m-%d %H:%M:%S UTC") if when else ""

