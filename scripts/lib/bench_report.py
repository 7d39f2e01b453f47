"""The output of scripts/bench: the table of figures, the machine they
were measured on, the CSV files, the text and Markdown tables, the plots,
and the table's place in docs/benchmarks.md (--update-docs)."""
import csv
import datetime
import json
import os
import shutil
from pathlib import Path

import bench_peers
import bench_plot
from bench_common import log

TABLE_BEGIN, TABLE_END = "<!-- bench:table:begin -->", "<!-- bench:table:end -->"
FIGURES_CSV_HEAD = ["group", "figure", "platform", "ours", "unit", "better", "reference", "reference_value",
                    "relative_speed", "goal_relative_speed", "goal", "met", "note"]
INSTALLER_CSV_HEAD = ["setup_size", "platform", "to_setup_s", "whole_run_s", "md5sum_cp_s", "peak_rss_mib",
                      "whole_run_cpu_s", "md5sum_cp_cpu_s"]


# ---------------------------------------------------------------- figures

class figure_table:
    """Rows of figures. Each row compares one of ours with its reference.

    better: "higher" (rates) or "lower" (times, memory). relative is the
    speed of ours against the reference (above 1: ours is faster); goal is
    the least relative speed the goal allows, or None.
    """

    def __init__(self):
        self.rows = []
        self.missing = []

    def add(self, group, name, platform, ours, unit, better="lower", ref_name="", ref=None,
            goal=None, goal_text="", note="", limit=None):
        """limit: an absolute upper bound for ours (memory) instead of a
        relative goal."""
        relative = None
        if ours is not None and ref and limit is None and unit != "MiB":
            relative = ours / ref if better == "higher" else ref / ours
        met = None
        if goal is not None and relative is not None:
            met = relative >= goal
        if limit is not None and ours is not None:
            met = ours < limit
        self.rows.append(dict(group=group, name=name, platform=platform, ours=ours, unit=unit,
                              better=better, ref_name=ref_name, ref=ref, relative=relative,
                              goal=goal, goal_text=goal_text, met=met, note=note))

    def miss(self, what, why):
        self.missing.append((what, why))
        log("NOT MEASURED: %s: %s" % (what, why))


def fmt(value, unit=""):
    if value is None:
        return "-"
    if unit == "s":
        if value < 1e-3:
            return "%.1f us" % (value * 1e6)
        if value < 1:
            return "%.1f ms" % (value * 1e3)
        return "%.2f s" % value
    if abs(value) >= 100:
        text = "%.0f" % value
    elif abs(value) >= 10:
        text = "%.1f" % value
    else:
        text = "%.2f" % value
    return text + (" " + unit if unit else "")


def table_lines(table, markdown=False):
    head = ["Figure", "Platform", "Ours", "Reference", "Ref. value", "Rel. speed", "Goal", "Met"]
    body = []
    for r in table.rows:
        body.append([r["name"], r["platform"], fmt(r["ours"], r["unit"]), r["ref_name"] or "-",
                     fmt(r["ref"], r["unit"]),
                     "-" if r["relative"] is None else "%.2fx" % r["relative"],
                     r["goal_text"] or "-",
                     "-" if r["met"] is None else ("yes" if r["met"] else "NO")])
    if markdown:
        head = head + ["Note"]
        body = [row + [r["note"]] for row, r in zip(body, table.rows)]
        out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        out += ["| " + " | ".join(c.replace("|", "\\|") for c in row) + " |" for row in body]
        return out
    widths = [max(len(x[i]) for x in [head] + body) for i in range(len(head))]
    line = lambda cells: "  ".join(c.ljust(w) for c, w in zip(cells, widths)).rstrip()
    return [line(head), line(["-" * w for w in widths])] + [line(b) for b in body]


# ---------------------------------------------------------------- machine

def machine_info():
    model = "unknown CPU"
    try:
        for text in Path("/proc/cpuinfo").read_text().splitlines():
            if text.startswith("model name"):
                model = text.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return {
        "cpu": model,
        "nproc": os.cpu_count(),
        "kernel": os.uname().release,
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "load_start": load_average(),
    }


def load_average():
    return "%.2f %.2f %.2f" % os.getloadavg()


def machine_line(machine):
    return "%s, %s cores (nproc), Linux %s, %s; load average %s at start, %s at end" % (
        machine["cpu"], machine["nproc"], machine["kernel"], machine["date"], machine["load_start"],
        machine["load_end"])


# ---------------------------------------------------------------- files

def write_figures_csv(path, table):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(FIGURES_CSV_HEAD)
        for r in table.rows:
            w.writerow([r["group"], r["name"], r["platform"], r["ours"], r["unit"], r["better"], r["ref_name"],
                        r["ref"], r["relative"], r["goal"], r["goal_text"], r["met"], r["note"]])


def write_installer_csv(path, plot_rows):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(INSTALLER_CSV_HEAD)
        for r in plot_rows:
            w.writerow([r["size"], r["platform"], r["to_setup"], r["whole"], r["ref"], r["rss"], r["cpu"],
                        r["ref_cpu"]])


def notes_of(table, line):
    """The lines under the table: the machine, then what was not measured."""
    notes = ["", "Machine: " + line]
    for what, why in table.missing:
        notes.append("Not measured: %s: %s" % (what, why))
    return notes


def markdown_block(md, notes):
    """The Markdown table with its notes as a list."""
    return "\n".join(md) + "\n\n" + "\n".join("- " + n for n in notes if n) + "\n"


def with_table(body, generated):
    """body with the part between the table markers (markers included)
    replaced by generated; without the markers, body with generated
    appended."""
    if TABLE_BEGIN in body and TABLE_END in body:
        return body[:body.index(TABLE_BEGIN)] + generated + body[body.index(TABLE_END) + len(TABLE_END):]
    return body + "\n" + generated + "\n"


def update_docs(docs, png, peers_png, md, notes):
    """Copies the plots into docs/ and puts the table between its markers
    in docs/benchmarks.md, the one page that shows it (appended there when
    the markers are missing). peers_png: None when there is no peers plot."""
    shutil.copyfile(png, docs / "bench.png")
    if peers_png:
        shutil.copyfile(peers_png, docs / "bench-peers.png")
    generated = TABLE_BEGIN + "\n" + markdown_block(md, notes) + TABLE_END
    page = docs / "benchmarks.md"
    page.write_text(with_table(page.read_text() if page.exists() else "", generated))


def report(out, table, plot_rows, peer_rows, stub_sizes, machine, docs=None):
    """Writes the CSV files, machine.json, table.txt, table.md and the plots
    into out, prints the table with its notes and where the files went, and
    with docs updates the documentation (only when the plot was made)."""
    line = machine_line(machine)
    write_figures_csv(out / "figures.csv", table)
    write_installer_csv(out / "installer.csv", plot_rows)
    (out / "machine.json").write_text(json.dumps(machine, indent=1) + "\n")

    text = table_lines(table)
    md = table_lines(table, markdown=True)
    notes = notes_of(table, line)
    (out / "table.txt").write_text("\n".join(text + notes) + "\n")
    (out / "table.md").write_text(markdown_block(md, notes))
    png = out / "bench.png"
    plot_error = bench_plot.plot(table.rows, plot_rows, line, out, png)
    peers_png = out / "bench-peers.png"
    peers_error = bench_peers.plot(peer_rows, stub_sizes, line, out, peers_png) if peer_rows else None
    print("\n".join(text))
    print("\n".join(notes))
    if plot_error:
        print("Plot: not made: " + plot_error)
    else:
        print("Plot: %s" % png)
    if peer_rows:
        print("Peers plot: " + (("not made: " + peers_error) if peers_error else str(peers_png)))
    print("CSV: %s, %s" % (out / "figures.csv", out / "installer.csv"))

    if docs and not plot_error:
        update_docs(docs, png, peers_png if peer_rows and not peers_error else None, md, notes)
