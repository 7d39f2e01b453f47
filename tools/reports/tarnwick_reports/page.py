"""The self-contained HTML page."""
import html
import re
from collections import Counter

from .csv_output import iso
from .logtext import CONTEXT_LINES, EXIT_LINE, FAILURE_MARKERS, MAX_FULL_LOG, MAX_HITS_PER_MARKER
from .table import summary_text, systems_text

STYLE = """
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #1b1f24; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; } h2 { font-size: 17px; margin: 28px 0 6px; }
.summary { color: #57606a; margin-bottom: 16px; }
table.groups { border-collapse: collapse; margin: 8px 0 16px; }
table.groups th, table.groups td { border-bottom: 1px solid #d0d7de; padding: 3px 10px; text-align: left;
                                  white-space: nowrap; }
table.groups td.count { text-align: right; font-weight: 600; }
section.group { border: 1px solid #d0d7de; border-radius: 6px; padding: 8px 14px 12px; margin: 16px 0; }
section.group h2 { margin-top: 4px; }
.meta { color: #57606a; }
code.subject { white-space: pre; color: #1b1f24; }
pre { background: #f6f8fa; padding: 8px; overflow-x: auto; font: 12px/1.35 ui-monospace, monospace; }
pre .hit { background: #ffd8a8; display: block; font-weight: 600; }
pre .gap { color: #8c959f; display: block; }
details summary { cursor: pointer; color: #0969da; }
svg text { font: 12px system-ui, sans-serif; fill: #1b1f24; }
"""


def bar_chart(items, title, color="#0969da", label_width=300):
    """A horizontal bar chart as inline SVG: items are (label, value)."""
    bar_h, gap, value_w, width = 18, 6, 60, 760
    height = len(items) * (bar_h + gap) + 4
    biggest = max((v for _, v in items), default=1) or 1
    span = width - label_width - value_w
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" role="img" '
           f'aria-label="{html.escape(title)}">']
    for i, (label, value) in enumerate(items):
        y = i * (bar_h + gap) + 2
        w = max(1, round(span * value / biggest))
        out.append(f'<text x="{label_width - 8}" y="{y + 13}" text-anchor="end">{html.escape(label)}</text>'
                   f'<rect x="{label_width}" y="{y}" width="{w}" height="{bar_h}" fill="{color}"/>'
                   f'<text x="{label_width + w + 6}" y="{y + 13}">{value}</text>')
    out.append("</svg>")
    return "".join(out)


def excerpt(log, exit_code):
    """The log's lines around its failing step: windows of context around
    each marked line, merged where they meet. Returns (lines, kinds) where
    lines are (number, text, marked) or None for a gap."""
    lines = log.splitlines()
    marked = {}
    exit_words = re.compile(r"(?i)\b(?:return|returning|exit|code|status)\b.*(?<![\d-])" + re.escape(str(exit_code))
                            + r"(?!\d)") if exit_code is not None else None
    counts = Counter()
    for n, line in enumerate(lines):
        for kind, pattern in FAILURE_MARKERS:
            if counts[kind] < MAX_HITS_PER_MARKER and pattern.search(line):
                marked.setdefault(n, kind)
                counts[kind] += 1
        # Very long lines (a log without line ends) are not searched for the
        # exit code: the pattern's backtracking would grow with their square.
        if counts["exit code"] < MAX_HITS_PER_MARKER and len(line) <= 4096 and (
                EXIT_LINE.search(line) or (exit_words and exit_words.search(line))):
            marked.setdefault(n, "exit code")
            counts["exit code"] += 1
    if not marked:
        return [], []
    shown = set()
    for n in marked:
        shown.update(range(max(0, n - CONTEXT_LINES), min(len(lines), n + CONTEXT_LINES + 1)))
    out, previous = [], None
    for n in sorted(shown):
        if previous is not None and n != previous + 1:
            out.append(None)
        out.append((n + 1, lines[n], n in marked))
        previous = n
    return out, sorted(set(marked.values()))


def group_section(g, index):
    arrival, identity, log, subject = g.newest
    parts = [f'<section class="group" id="group-{index}">',
             f'<h2><span class="count">{g.count}</span> x {html.escape(g.label())}</h2>',
             f'<div class="meta">first {iso(g.first)}, last {iso(g.last)}; newest report: '
             f'{html.escape(identity)} <code class="subject">{html.escape(subject)}</code></div>']
    for ident, subj in g.unreadable_named:
        parts.append(f'<div class="meta unreadable">unreadable subject <code class="subject">{html.escape(subj)}'
                     f'</code> in '
                     f'{html.escape(ident)}</div>')
    if g.systems:
        parts.append(bar_chart([(f"OS {s}", n) for s, n in g.systems.most_common()],
                               f"systems of {g.label()}", color="#8250df", label_width=120))
    exit_code = g.key[1] if g.key else None
    lines, kinds = excerpt(log, exit_code)
    if lines:
        pre = []
        for item in lines:
            if item is None:
                pre.append('<span class="gap">…</span>')
            else:
                n, text, hit = item
                # Marked lines are blocks of their own; the others end in a line end.
                cls = ' class="hit"' if hit else ""
                pre.append(f'<span{cls}>{n:>6}  {html.escape(text)}</span>' + ("" if hit else "\n"))
        parts.append(f'<div class="meta">around the failing step ({", ".join(kinds)}):</div>'
                     f'<pre class="excerpt">{"".join(pre)}</pre>')
    else:
        parts.append('<div class="meta">the newest log has no SetupError, "Return value 3" or exit code line</div>')
    full = log if len(log) <= MAX_FULL_LOG else log[:MAX_FULL_LOG]
    cut = "" if full is log else f", cut at {MAX_FULL_LOG} characters: the rest is in {identity}"
    parts.append(f'<details><summary>Full log ({len(log.splitlines())} lines{html.escape(cut)})</summary>'
                 f'<pre class="full">{html.escape(full)}</pre></details>')
    parts.append("</section>")
    return "\n".join(parts)


def write_html(tally, path):
    groups = tally.sorted_groups()
    with open(path, "w", encoding="utf-8") as out:
        out.write('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">'
                  '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; '
                  'style-src \'unsafe-inline\'; img-src data:">'
                  f'<title>Tarnwick failure reports</title><style>{STYLE}</style></head><body>\n')
        out.write('<h1>Tarnwick failure reports</h1>\n')
        out.write(f'<div class="summary">{html.escape(summary_text(tally))}</div>\n')
        if groups:
            out.write(bar_chart([(g.label(), g.count) for g in groups], "reports per group") + "\n")
            out.write('<table class="groups"><tr><th>Count</th><th>Group</th><th>Systems</th>'
                      '<th>First arrival</th><th>Last arrival</th></tr>\n')
            for i, g in enumerate(groups):
                out.write(f'<tr><td class="count">{g.count}</td><td><a href="#group-{i}">'
                          f'{html.escape(g.label())}</a></td><td>{html.escape(systems_text(g.systems))}</td>'
                          f'<td>{iso(g.first)}</td><td>{iso(g.last)}</td></tr>\n')
            out.write("</table>\n")
        for i, g in enumerate(groups):
            out.write(group_section(g, i) + "\n")
        if tally.skipped_named:
            out.write('<h2>Mail that could not be read</h2><ul>')
            for identity, reason in tally.skipped_named:
                out.write(f"<li>{html.escape(identity)}: {html.escape(reason)}</li>")
            out.write("</ul>\n")
        out.write("</body></html>\n")

