#!/usr/bin/python3
"""Times tarnwick-reports on generated mailboxes of failure reports.

Usage: bench/reports/bench_reports.py [--set realistic|many|hostile|all]
                                      [--reports N] [--maildir] [--keep]

- realistic: the 2,000 reports over 30 days of the browser test (three
  versions, twelve setup errors, a spike, a rising error), as a Maildir.
- many: N reports (100,000 by default) as Postfix delivers them (Received
  header, post's four headers, a setup log of about 2.5 KB in base64), with
  one spam mail in every 100, in an mbox file (or a Maildir).
- hostile: the hostile mailbox of the tests (surrogates, punycode, markup,
  links, a 200 MiB subject, a 500 MiB body among good reports).

Each mailbox is written into a temporary folder, then the tool runs with
--csv and --html on it (the many set once in one process and once with a
worker per processor), and the elapsed time, the processor time (all
processes) and the peak memory (maximum resident set size of the largest
process) of each run are printed. On a busy machine the processor time is
the steadier figure.
"""
import argparse
import base64
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "reports", "tarnwick-reports")
sys.path.insert(0, os.path.join(ROOT, "tests", "reports"))

GROUPS = [("5230", 1603, 1720), ("5230", 1603, 1722), ("5230", 1603, None), ("NUL", 1603, 2350),
          ("5231", 1618, None), ("5231", 1603, 1935), ("5230", -1, None), ("NUL", 1620, None),
          ("5231", 1603, 1720), ("5229", 1642, None), ("5230", 1601, 2203), ("5231", 1633, None)]
WEIGHTS = [40, 18, 12, 8, 6, 5, 3, 3, 2, 1, 1, 1]
SYSTEMS = ["10.0", "6.3", "6.1", "6.2", "5.1"]
SYSTEM_WEIGHTS = [60, 15, 15, 5, 5]
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def log_text(product, exit_code, error, n):
    lines = ["=== Verbose logging started: 11.12.2026  09:14:02  Build type: SHIP UNICODE 5.00.10011.00 ==="]
    lines.append(f"Property(C): SOURCEURL = http://download.tarnwick.example/web/{product}/full")
    for i in range(30):
        lines.append(f"MSI (c) (6C:48) [09:14:{i:02}:031]: Doing action: Step{i} (report {n})")
    if error:
        lines.append(f"Action 09:14:08: SetupError. dialog SetupError: Error {error}. There is a problem.")
    lines.append("Action ended 09:14:09: INSTALL. Return value 3.")
    lines.append(f"MSI (c) (6C:48) [09:14:09:031]: MainEngineThread is returning {exit_code}")
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def rfc2822(t):
    g = time.gmtime(t)
    return f"{DAYS[g.tm_wday]}, {g.tm_mday} {MONTHS[g.tm_mon - 1]} {g.tm_year} {g.tm_hour:02}:{g.tm_min:02}:{g.tm_sec:02} +0000"


def report(n, rng, t):
    product, exit_code, error = rng.choices(GROUPS, WEIGHTS)[0]
    system = rng.choices(SYSTEMS, SYSTEM_WEIGHTS)[0]
    subject = f"TW:{product}  OS:{system}  ExitCode:{exit_code}"
    if error:
        subject += f" (Error:{error})"
    subject += " (download IP: 203.0.113.7)"
    body = base64.encodebytes(log_text(product, exit_code, error, n)).replace(b"\n", b"\r\n")
    head = (f"Return-Path: <>\r\nDelivered-To: install-support@tarnwick.example\r\n"
            f"Received: from [198.51.100.{n % 250}] by mail.tarnwick.test (Postfix) with ESMTP id Q{n:08d}\r\n"
            f"\tfor <install-support@tarnwick.example>; {rfc2822(t)}\r\n"
            f"Subject: {subject}\r\nTo: \"Installation Support\" <install-support@tarnwick.example>\r\n"
            f"Content-Transfer-Encoding: base64\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n"
            f"Message-Id: <{n}@mail.tarnwick.test>\r\n\r\n")
    return head.encode() + body


SPAM = (b"Received: from spam.example by mail.tarnwick.test; Sat, 12 Dec 2026 10:00:00 +0000\r\n"
        b"Subject: =?utf-8?q?Cheap_watches?=\r\nContent-Type: text/html\r\n\r\n<p>buy</p>\r\n")


def generate(folder, count, maildir):
    rng = random.Random(17)
    t = time.mktime((2026, 11, 1, 0, 0, 0, 0, 0, 0))
    if maildir:
        path = os.path.join(folder, "Maildir")
        for sub in ("new", "cur", "tmp"):
            os.makedirs(os.path.join(path, sub))
    else:
        path = os.path.join(folder, "reports.mbox")
        out = open(path, "wb")
    for n in range(count):
        t += rng.uniform(0, 50)
        data = SPAM if n % 100 == 99 else report(n, rng, t)
        if maildir:
            with open(os.path.join(path, "new", f"{int(t)}.M{n}P1.bench"), "wb") as f:
                f.write(data)
        else:
            out.write(b"From MAILER-DAEMON " + time.asctime(time.gmtime(t)).encode() + b"\n")
            out.write(data.replace(b"\r\n", b"\n") + b"\n")
    if not maildir:
        out.close()
    return path


def measure(folder, mailboxes, jobs):
    """Runs the tool in a process of its own, so that the peak memory is the
    run's (the largest of its processes): (output, status, elapsed, processor
    seconds, peak MiB)."""
    started = time.monotonic()
    code = ("import resource, subprocess, sys; r = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, "
            "text=True); u = resource.getrusage(resource.RUSAGE_CHILDREN); print(r.stdout); "
            "print(u.ru_utime + u.ru_stime, u.ru_maxrss); sys.exit(r.returncode)")
    result = subprocess.run([sys.executable, "-c", code, "/usr/bin/python3", TOOL] + mailboxes
                            + ["--csv", os.path.join(folder, "r.csv"), "--html", os.path.join(folder, "r.html"),
                               "--jobs", str(jobs)], stdout=subprocess.PIPE, text=True)
    elapsed = time.monotonic() - started
    out, _, figures = result.stdout.rstrip().rpartition("\n")
    cpu, peak = figures.split()
    return out, result.returncode, elapsed, float(cpu), int(peak) / 1024


def report_run(name, count, jobs, figures, show_table=False):
    out, status, elapsed, cpu, peak = figures
    if show_table:
        print(out)
    print(f"{name} --jobs {jobs}: {count} messages in {elapsed:.1f} s ({count / elapsed:,.0f} messages/s), "
          f"{cpu:.1f} s of processor time, peak memory {peak:.0f} MiB, status {status}")
    return status


def realistic_set(folder):
    import mailfixtures as fx
    import trendfixtures as tf
    path = fx.write_maildir(os.path.join(folder, "Realistic"), tf.realistic_mailbox())
    jobs = len(os.sched_getaffinity(0))
    return report_run("realistic", 2000, jobs, measure(folder, [path], jobs))


def many_set(folder, count, maildir):
    started = time.monotonic()
    path = generate(folder, count, maildir)
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(path) for f in fs) \
        if maildir else os.path.getsize(path)
    print(f"generated {count} messages ({size / 2**20:.0f} MiB, "
          f"{'Maildir' if maildir else 'mbox'}) in {time.monotonic() - started:.1f} s")
    status = 0
    for jobs in (1, len(os.sched_getaffinity(0))):
        status = report_run("many", count, jobs, measure(folder, [path], jobs), show_table=jobs == 1) or status
    return status


def hostile_set(folder):
    import mailfixtures as fx
    import hostile_test as hostile
    maildir = fx.write_maildir(os.path.join(folder, "Hostile"), hostile.good_reports(20, "maildir")
                               + hostile.hostile_mails())
    new = os.path.join(maildir, "new")
    os.symlink(os.path.join(new, "loop-b"), os.path.join(new, "loop-a"))
    os.symlink(os.path.join(new, "loop-a"), os.path.join(new, "loop-b"))
    hostile.write_huge_subject(os.path.join(new, "huge-subject"), 200)
    mbox = os.path.join(folder, "hostile.mbox")
    hostile.write_mbox_with_huge_body(mbox, 500, hostile.good_reports(10, "before"), hostile.good_reports(10, "after"))
    jobs = len(os.sched_getaffinity(0))
    count = 20 + len(hostile.hostile_mails()) + 2 + 1 + 20
    return report_run("hostile (200 MiB subject, 500 MiB body)", count, jobs, measure(folder, [maildir, mbox], jobs))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--set", choices=("realistic", "many", "hostile", "all"), default="all")
    parser.add_argument("--reports", type=int, default=100_000)
    parser.add_argument("--maildir", action="store_true")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="tw-bench-reports-")
    try:
        status = 0
        if args.set in ("realistic", "all"):
            status = realistic_set(folder) or status
        if args.set in ("many", "all"):
            status = many_set(folder, args.reports, args.maildir) or status
        if args.set in ("hostile", "all"):
            status = hostile_set(folder) or status
        print(f"load average while measuring: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
        if args.keep:
            print("kept in", folder)
        return status
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
