"""The text table on standard output, and the summary that the page shows
too. Text from mail is printed with its control characters escaped."""
from .csv_output import iso
from .grouping import MAX_GROUPS, OTHER
from .message import MAX_HEADER_BLOCK, MAX_HEADER_TEXT
from .safe_text import for_terminal


def counts_text(counter, limit=4, name=str):
    common = [(k, n) for k, n in counter.most_common() if k != OTHER]
    parts = [f"{name(k)} x{n}" for k, n in common[:limit]]
    more = len(common) - limit + (1 if OTHER in counter else 0)
    if more > 0:
        parts.append(f"+{more} more")
    return ", ".join(parts) or "-"


def versions_text(g, tally, limit=3):
    counts = {v: s.count for v, s in g.versions.items()}
    order = [v for v in g.version_order() if v != OTHER]
    parts = [f"{tally.product_label(v)} x{counts[v]}" for v in order[:limit]]
    more = len(order) - limit + (1 if OTHER in counts else 0)
    if more > 0:
        parts.append(f"+{more} more")
    return ", ".join(parts) or "-"


def print_table(tally, out):
    groups = tally.sorted_groups()
    rows = [("Count", "Machines", "Exit code", "Setup error", "Versions", "Systems", "First arrival",
             "Last arrival")]
    for g in groups:
        if g.unreadable:
            rows.append((str(g.count), g.machines_text(), "unreadable", "", "-", "-", iso(g.first), iso(g.last)))
        else:
            exit_code, error = g.key
            rows.append((str(g.count), g.machines_text(), str(exit_code), "-" if error is None else str(error),
                         versions_text(g, tally), counts_text(g.systems), iso(g.first), iso(g.last)))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for n, row in enumerate(rows):
        cells = [c.rjust(w) if i in (0, 1) else c.ljust(w) for i, (c, w) in enumerate(zip(row, widths))]
        print("  ".join(cells).rstrip(), file=out)
        if n == 0:
            print("  ".join("-" * w for w in widths), file=out)
    print(file=out)
    for line in summary_lines(tally):
        print(line, file=out)
    for g in groups:
        for identity, subject in g.unreadable_named:
            print(f"unreadable subject {for_terminal(repr(subject))} in {for_terminal(identity)}", file=out)
    for identity, reason in tally.skipped_named:
        print(f"skipped ({for_terminal(reason)}): {for_terminal(identity)}", file=out)


BOUND_TEXTS = {
    "subject length": f"subject longer than {MAX_HEADER_TEXT} characters",
    "header block": f"header block longer than {MAX_HEADER_BLOCK // 1024} KiB",
    "message size": "message larger than the bytes read of one message",
}


def summary_text(tally):
    unreadable = sum(g.count for g in tally.groups.values() if g.unreadable)
    skipped = sum(tally.skipped.values())
    text = (f"{tally.messages} messages: {tally.reports} reports in {len(tally.groups)} groups"
            f" ({unreadable} with an unreadable subject), {skipped} other messages skipped")
    if skipped:
        text += " (" + ", ".join(f"{reason}: {n}" for reason, n in sorted(tally.skipped.items())) + ")"
    return text


def summary_lines(tally):
    """The summary line, then a line for each kind of report that was cut
    or left out, when there are any."""
    lines = [summary_text(tally)]
    if tally.cut_reports:
        lines.append(f"{tally.cut_reports} reports cut by post to fit the mail size limit "
                     f"({tally.cut_bytes} bytes of their logs left out)")
    if tally.unknown_charsets:
        lines.append(f"{tally.unknown_charsets} reports in an unknown charset (read as iso-8859-1)")
    if tally.bounds:
        lines.append("reports read only in part: " + ", ".join(
            f"{BOUND_TEXTS.get(bound, bound)}: {n}" for bound, n in sorted(tally.bounds.items())))
    if tally.outside_range:
        lines.append(f"{tally.outside_range} reports outside --since/--until left out")
    if tally.dropped_groups:
        lines.append(f"{tally.dropped_reports} reports of {tally.dropped_groups} small groups counted only "
                     f"(more than {MAX_GROUPS} groups)")
    return lines
