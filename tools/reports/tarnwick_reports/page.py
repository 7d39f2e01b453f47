"""The self-contained HTML page: what changed at the top, the groups with
their versions and trend lines, and per group a few example logs around
their failing step.

Every text from a mail goes through esc(); the page has no script and loads
nothing (its Content-Security-Policy says so to the browser). The example
logs are read again from the mailbox while the page is written, one at a
time, and the page holds at most FULL_LOG_BUDGET characters of whole logs,
so neither memory nor the page grows with the number of groups.
"""
import html

from . import logtext
from .csv_output import iso
from .grouping import OTHER
from .mailbox import read_again
from .message import read_log
from .safe_text import clean
from .table import summary_lines, versions_text
from .trends import days_between

MAX_SECTIONS = 100
EXAMPLES = 3
MAX_FULL_LOG = 1024 * 1024
FULL_LOG_BUDGET = 64 * 1024 * 1024

STYLE = """
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #1b1f24; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; } h2 { font-size: 17px; margin: 28px 0 6px; }
.summary { color: #57606a; margin-bottom: 16px; }
section.changes { border: 2px solid #bf8700; border-radius: 6px; padding: 4px 14px 10px; margin: 12px 0 20px;
                  background: #fff8c5; }
section.changes h2 { margin-top: 8px; } section.changes h3 { font-size: 15px; margin: 10px 0 2px; }
section.changes ul { margin: 2px 0; padding-left: 20px; }
.badge { font-size: 12px; font-weight: 600; border-radius: 10px; padding: 1px 8px; margin-left: 6px;
         background: #ddf4ff; color: #0969da; white-space: nowrap; }
.badge.spike, .badge.rising { background: #ffebe9; color: #cf222e; }
.badge.cut { background: #eee; color: #57606a; }
table.groups, table.versions { border-collapse: collapse; margin: 8px 0 16px; }
table.groups th, table.groups td, table.versions th, table.versions td { border-bottom: 1px solid #d0d7de;
    padding: 3px 8px; text-align: left; white-space: nowrap; vertical-align: middle; }
td.count, td.machines { text-align: right; font-weight: 600; }
table.groups td.versions { white-space: normal; min-width: 180px; max-width: 260px; font-size: 13px; }
table.groups td.group { white-space: normal; max-width: 300px; }
section.group { border: 1px solid #d0d7de; border-radius: 6px; padding: 8px 14px 12px; margin: 16px 0; }
section.group h2 { margin-top: 4px; } .error-text { font-weight: 400; color: #57606a; }
.meta { color: #57606a; } .cut-mark { color: #9a6700; font-weight: 600; }
div.example { border-top: 1px dashed #d0d7de; margin-top: 10px; padding-top: 6px; }
code.subject { white-space: pre; color: #1b1f24; }
pre { background: #f6f8fa; padding: 8px; overflow-x: auto; font: 12px/1.35 ui-monospace, monospace; }
pre .hit { background: #ffd8a8; display: block; font-weight: 600; }
pre .left-out { background: #eaeef2; display: block; font-style: italic; }
pre .gap { color: #8c959f; display: block; }
details summary { cursor: pointer; color: #0969da; }
svg text { font: 12px system-ui, sans-serif; fill: #1b1f24; }
svg.trend polyline { fill: none; stroke: #cf222e; stroke-width: 1.5; }
svg.trend rect { fill: #f6f8fa; }
"""


def esc(text):
    """Text from a mail (or made from one) as page text."""
    return html.escape(clean(str(text)))


def fit(label, chars):
    return label if len(label) <= chars else label[:max(1, chars - 1)] + "…"


def bar_chart(items, title, color="#0969da", label_width=300):
    """A horizontal bar chart as inline SVG: items are (label, value). A
    label too long for its room is shortened; the whole label is the bar's
    tooltip."""
    bar_h, gap, value_w, width = 18, 6, 60, 760
    height = len(items) * (bar_h + gap) + 4
    biggest = max((v for _, v in items), default=1) or 1
    span = width - label_width - value_w
    chars = (label_width - 12) // 7
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" role="img" '
           f'aria-label="{esc(title)}">']
    for i, (label, value) in enumerate(items):
        y = i * (bar_h + gap) + 2
        w = max(1, round(span * value / biggest))
        out.append(f'<g><title>{esc(label)}: {value}</title>'
                   f'<text x="{label_width - 8}" y="{y + 13}" text-anchor="end">{esc(fit(label, chars))}</text>'
                   f'<rect x="{label_width}" y="{y}" width="{w}" height="{bar_h}" fill="{color}"/>'
                   f'<text x="{label_width + w + 6}" y="{y + 13}">{value}</text></g>')
    out.append("</svg>")
    return "".join(out)


def trend_line(days, counts, title, width=180, height=28):
    """Reports per day as a small line (inline SVG); days is the page's
    range of days."""
    if not days:
        return ""
    values = [counts.get(d, 0) for d in days]
    top = max(values) or 1
    step = width / max(1, len(days) - 1)
    points = " ".join(f"{i * step:.1f},{height - 2 - (height - 4) * v / top:.1f}" for i, v in enumerate(values))
    return (f'<svg class="trend" xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" role="img" '
            f'aria-label="{esc(title)}: {sum(values)} reports from {days[0]} to {days[-1]}, at most {max(values)} '
            f'a day"><rect width="{width}" height="{height}"/><polyline points="{points}"/></svg>')


def day_chart(days, counts):
    """All reports per day as columns (inline SVG), dates below."""
    if not days:
        return ""
    width, height, foot = 760, 90, 16
    step = width / len(days)
    top = max(counts.get(d, 0) for d in days) or 1
    out = [f'<svg class="days" xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height + foot}" '
           f'role="img" aria-label="reports per day from {days[0]} to {days[-1]}">']
    for i, d in enumerate(days):
        n = counts.get(d, 0)
        h = round((height - 14) * n / top)
        out.append(f'<rect x="{i * step:.1f}" y="{height - h}" width="{max(1.0, step - 1):.1f}" height="{h}" '
                   f'fill="#0969da"><title>{d}: {n}</title></rect>')
    out.append(f'<text x="0" y="{height + foot - 3}">{days[0]}</text>'
               f'<text x="{width}" y="{height + foot - 3}" text-anchor="end">{days[-1]}</text>')
    out.append(f'<text x="0" y="11">most: {top} a day</text></svg>')
    return "".join(out)


def day(when):
    return when.strftime("%Y-%m-%d") if when else ""


def group_title(g):
    text = g.error_text()
    return esc(g.label()) + (f' <span class="error-text">— {esc(text)}</span>' if text else "")


class Page:
    def __init__(self, tally, findings, settings, out):
        self.tally, self.f, self.settings, self.out = tally, findings, settings, out
        self.groups = tally.sorted_groups()
        self.index = {id(g): i for i, g in enumerate(self.groups)}
        self.days = []
        if findings.first_day is not None:
            self.days = days_between(findings.first_day, findings.last_day)
        self.badges = {}
        for g in findings.new_since_last_run:
            self.badges.setdefault(id(g), []).append(("new", "new since the last run"))
        for g in findings.new_in_latest:
            self.badges.setdefault(id(g), []).append(("new", f"new in {tally.product_label(findings.latest)}"))
        for g in findings.gone_from_latest:
            self.badges.setdefault(id(g), []).append(("gone", f"gone from {tally.product_label(findings.latest)}"))
        for s in findings.spikes:
            self.badges.setdefault(id(s.group), []).append(("spike", "spike"))
        for r in findings.rising:
            self.badges.setdefault(id(r.group), []).append(("rising", "rising"))
        self.budget = FULL_LOG_BUDGET

    def w(self, text):
        self.out.write(text)

    def link(self, g):
        return f'<a href="#group-{self.index[id(g)]}">{group_title(g)}</a>'

    def badge_html(self, g):
        return "".join(f'<span class="badge {kind}">{esc(text)}</span>' for kind, text in self.badges.get(id(g), []))

    def write(self):
        t = self.tally
        self.w('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">'
               '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; '
               'style-src \'unsafe-inline\'; img-src data:">'
               f'<title>Tarnwick failure reports</title><style>{STYLE}</style></head><body>\n')
        self.w('<h1>Tarnwick failure reports</h1>\n')
        self.w("".join(f'<div class="summary">{esc(line)}</div>\n' for line in summary_lines(t)))
        self.changes()
        if self.days:
            self.w(f'<h2>Reports per day</h2>\n{day_chart(self.days, t.days)}\n')
        if self.groups:
            self.w(bar_chart([(g.label(), g.count) for g in self.groups[:MAX_SECTIONS]], "reports per group") + "\n")
            self.table()
        for g in self.groups[:MAX_SECTIONS]:
            self.section(g)
        if len(self.groups) > MAX_SECTIONS:
            self.w(f'<p class="meta">{len(self.groups) - MAX_SECTIONS} smaller groups are in the table only.</p>\n')
        if t.skipped_named:
            self.w('<h2>Mail that could not be read</h2><ul class="unread">')
            for identity, reason in t.skipped_named:
                self.w(f"<li>{esc(identity)}: {esc(reason)}</li>")
            self.w("</ul>\n")
        self.w("</body></html>\n")

    def changes(self):
        f, t = self.f, self.tally
        parts = []
        if self.settings.state_given:
            last_run = (self.settings.last_run or "").replace("T", " ").replace("Z", " UTC")
            since = f" ({esc(last_run)})" if last_run else ""
            items = [f'<li class="finding" data-kind="new-since-last-run">{self.link(g)}: {g.count} reports, '
                     f'first {iso(g.first)}</li>' for g in f.new_since_last_run]
            if self.settings.last_run is None:
                items = ['<li>first run with this state file: every group is known from now on</li>']
            parts.append(f'<h3>New since the last run{since}</h3><ul>{"".join(items) or "<li>none</li>"}</ul>')
        if f.latest is not None and f.previous is not None:
            latest, previous = esc(t.product_label(f.latest)), esc(t.product_label(f.previous))
            stats = t.versions[f.latest]
            items = [f'<li class="finding" data-kind="new-in-latest">{self.link(g)}: {g.count} reports, '
                     f'first {iso(g.first)}</li>' for g in f.new_in_latest]
            parts.append(f'<h3>New in {latest}, the latest version ({stats.count} reports since '
                         f'{iso(stats.first)})</h3><ul>{"".join(items) or "<li>none</li>"}</ul>')
            items = []
            for g in f.gone_from_latest:
                before = g.versions[f.previous]
                items.append(f'<li class="finding" data-kind="gone-from-latest">{self.link(g)}: {before.count} '
                             f'reports of {previous}, the last {iso(before.last)}; none of {latest}</li>')
            parts.append(f'<h3>Gone from {latest} (seen in {previous})</h3>'
                         f'<ul>{"".join(items) or "<li>none</li>"}</ul>')
        items = [f'<li class="finding" data-kind="spike">{self.link(s.group)}: {s.count} of {s.group.count} reports '
                 f'from {s.start} to {s.end} {trend_line(self.days, s.group.days, "reports per day")}</li>'
                 for s in f.spikes]
        parts.append(f'<h3>Spikes</h3><ul>{"".join(items) or "<li>none</li>"}</ul>')
        items = [f'<li class="finding" data-kind="rising">{self.link(r.group)}: from about {r.from_rate:.0f} to '
                 f'{r.to_rate:.0f} a day ({r.start} to {r.end}) '
                 f'{trend_line(self.days, r.group.days, "reports per day")}</li>' for r in f.rising]
        parts.append(f'<h3>Rising</h3><ul>{"".join(items) or "<li>none</li>"}</ul>')
        self.w(f'<section class="changes" id="changes"><h2>What changed</h2>{"".join(parts)}</section>\n')

    def table(self):
        t = self.tally
        self.w('<table class="groups"><tr><th>Count</th><th>Machines</th><th>Group</th><th>Versions</th>'
               '<th>Reports per day</th><th>First</th><th>Last</th><th>Cut</th></tr>\n')
        for i, g in enumerate(self.groups):
            target = f'<a href="#group-{i}">{esc(g.label())}</a>' if i < MAX_SECTIONS else esc(g.label())
            self.w(f'<tr><td class="count">{g.count}</td><td class="machines">{g.machines_text()}</td>'
                   f'<td class="group">{target}{self.badge_html(g)}</td><td class="versions">{esc(versions_text(g, t))}</td>'
                   f'<td>{trend_line(self.days, g.days, "reports per day of " + g.label())}</td>'
                   f'<td>{day(g.first)}</td><td>{day(g.last)}</td><td>{g.cut_reports or ""}</td></tr>\n')
        self.w("</table>\n")

    def section(self, g):
        t, i = self.tally, self.index[id(g)]
        self.w(f'<section class="group" id="group-{i}">\n'
               f'<h2><span class="count">{g.count}</span> x {group_title(g)}{self.badge_html(g)}</h2>\n')
        cut = f'; <span class="cut-mark">{g.cut_reports} cut by post to fit the mail size limit</span>' \
            if g.cut_reports else ""
        self.w(f'<div class="meta">machines: {g.machines_text()}; first {iso(g.first)}, last {iso(g.last)}{cut}</div>\n')
        for ident, subj in g.unreadable_named:
            self.w(f'<div class="meta unreadable">unreadable subject <code class="subject">{esc(subj)}</code> in '
                   f'{esc(ident)}</div>\n')
        if g.versions:
            rows = "".join(f'<tr><td>{esc(t.product_label(v))}</td><td class="count">{g.versions[v].count}</td>'
                           f'<td>{iso(g.versions[v].first)}</td><td>{iso(g.versions[v].last)}</td></tr>'
                           for v in g.version_order())
            self.w(f'<table class="versions"><tr><th>Version</th><th>Count</th><th>First seen</th>'
                   f'<th>Last seen</th></tr>{rows}</table>\n')
        if self.days:
            self.w(f'<div class="meta">reports per day, {self.days[0]} to {self.days[-1]}: '
                   f'{trend_line(self.days, g.days, "reports per day of " + g.label())}</div>\n')
        if g.systems:
            self.w(bar_chart([(f"OS {s}" if s != OTHER else "other systems", n) for s, n in g.systems.most_common()],
                             f"systems of {g.label()}", color="#8250df", label_width=120) + "\n")
        for example in g.examples(EXAMPLES):
            self.example(g, example)
        self.w("</section>\n")

    def example(self, g, example):
        t = self.tally
        version = f" ({esc(t.product_label(example.version))})" if example.version is not None else ""
        self.w(f'<div class="example"><div class="meta">report of {iso(example.arrival)}{version}: '
               f'{esc(example.identity)} <code class="subject">{esc(example.subject)}</code></div>\n')
        if example.cuts.markers:
            self.w(f'<div class="cut-mark">cut by post: {example.cuts.bytes_left_out} bytes of the log left out '
                   f'in {example.cuts.markers} places to fit the mail size limit of {example.cuts.limit} bytes'
                   f'</div>\n')
        mail, reason = read_again(example.location, self.settings.message_bytes) if example.location else (None, "")
        if mail is None:
            self.w(f'<div class="meta">the message can no longer be read: {esc(reason)}</div></div>\n')
            return
        try:
            log, notes, message_id = read_log(mail)
        except Exception as e:  # the message changed since it was read
            self.w(f'<div class="meta">the message can no longer be read: {esc(type(e).__name__)}</div></div>\n')
            return
        if message_id or notes:
            about = [f'Message-ID <code class="message-id">{esc(message_id)}</code>'] if message_id else []
            about += [f'<span class="note">{esc(note)}</span>' for note in notes]
            self.w(f'<div class="meta">{"; ".join(about)}</div>\n')
        exit_code = g.key[0] if g.key else None
        lines, kinds = logtext.excerpt(log, exit_code)
        if lines:
            pre = []
            for item in lines:
                if item is None:
                    pre.append('<span class="gap">…</span>')
                    continue
                n, text, kind = item
                # Marked lines are blocks of their own; the others end in a line end.
                if kind is None:
                    pre.append(f'<span>{n:>6}  {esc(text)}</span>\n')
                else:
                    cls = "left-out" if kind == "left out" else "hit"
                    pre.append(f'<span class="{cls}">{n:>6}  {esc(text)}</span>')
            what = ", ".join(kinds) if kinds else "where post left text out"
            self.w(f'<div class="meta">around the failing step ({esc(what)}):</div>'
                   f'<pre class="excerpt">{"".join(pre)}</pre>\n')
        else:
            self.w('<div class="meta">this log has no SetupError, "Return value 3" or exit code line</div>\n')
        n_lines = log.count("\n") + (1 if log and not log.endswith("\n") else 0)
        if self.budget <= 0:
            self.w(f'<div class="meta">whole log ({n_lines} lines) left out: the page holds '
                   f'{FULL_LOG_BUDGET // 2**20} MiB of logs already; it is in {esc(example.identity)}</div></div>\n')
            return
        limit = min(MAX_FULL_LOG, self.budget)
        full = log if len(log) <= limit else log[:limit]
        self.budget -= len(full)
        cut = "" if full is log else f", cut at {limit} characters: the rest is in {example.identity}"
        self.w(f'<details><summary>Full log ({n_lines} lines{esc(cut)})</summary>'
               f'<pre class="full">{esc(full)}</pre></details></div>\n')


def write_html(tally, findings, settings, path):
    """Writes the page. Raises OSError when the file cannot be written."""
    with open(path, "w", encoding="utf-8", errors="replace") as out:
        Page(tally, findings, settings, out).write()
