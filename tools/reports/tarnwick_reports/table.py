"""The text table on standard output."""
from .csv_output import iso

def systems_text(systems, limit=4):
    common = systems.most_common()
    parts = [f"{s} x{n}" for s, n in common[:limit]]
    if len(common) > limit:
        parts.append(f"+{len(common) - limit} more")
    return ", ".join(parts) or "-"


def print_table(tally, out):
    groups = tally.sorted_groups()
    rows = [("Count", "Product", "Exit code", "Setup error", "Systems", "First arrival", "Last arrival")]
    for g in groups:
        if g.unreadable:
            rows.append((str(g.count), "unreadable", "", "", "-", iso(g.first), iso(g.last)))
        else:
            product, exit_code, error = g.key
            rows.append((str(g.count), f"TW:{product}", str(exit_code), "-" if error is None else str(error),
                         systems_text(g.systems), iso(g.first), iso(g.last)))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for n, row in enumerate(rows):
        cells = [c.rjust(w) if i == 0 else c.ljust(w) for i, (c, w) in enumerate(zip(row, widths))]
        print("  ".join(cells).rstrip(), file=out)
        if n == 0:
            print("  ".join("-" * w for w in widths), file=out)
    print(file=out)
    print(summary_text(tally), file=out)
    for g in groups:
        for identity, subject in g.unreadable_named:
            print(f"unreadable subject {subject!r} in {identity}", file=out)
    for identity, reason in tally.skipped_named:
        print(f"skipped ({reason}): {identity}", file=out)


def summary_text(tally):
    unreadable = sum(g.count for g in tally.groups.values() if g.unreadable)
    skipped = sum(tally.skipped.values())
    text = (f"{tally.messages} messages: {tally.reports} reports in {len(tally.groups)} groups"
            f" ({unreadable} with an unreadable subject), {skipped} other messages skipped")
    if skipped:
        text += " (" + ", ".join(f"{reason}: {n}" for reason, n in sorted(tally.skipped.items())) + ")"
    return text

