"""What every figure group of scripts/bench shares: the platform labels,
the log, and running a program with its output in files (and under GNU
time -v for its wall time, CPU time and peak memory)."""
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

MiB = 1 << 20
REPO = Path(__file__).resolve().parents[2]
NATIVE = "native"
WINE = "Wine (x86_64 build)"
REPEATS = 3


def log(text):
    print(text, file=sys.stderr, flush=True)


def parse_time_v(path):
    """Peak resident set size (KiB) and exit status from GNU time -v output."""
    text = Path(path).read_text(errors="replace")
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    status = re.search(r"Exit status: (\d+)", text)
    cpu = sum(float(x) for x in re.findall(r"(?:User|System) time \(seconds\): ([\d.]+)", text))
    return (int(rss.group(1)) if rss else None, int(status.group(1)) if status else None, cpu)


def run_to_files(argv, out_dir, env=None, cwd=None, timeout=900):
    """Runs argv with its output in files, never in pipes: programs that Wine
    starts in the background (its services) inherit the output handles and
    would hold a pipe open long after the program ended. Returns the exit
    status, stdout and stderr."""
    with open(out_dir / "run-stdout.txt", "w+b") as out, open(out_dir / "run-stderr.txt", "w+b") as err:
        done = subprocess.run([str(a) for a in argv], stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                              env=env, cwd=cwd, timeout=timeout)
        out.seek(0)
        err.seek(0)
        return done.returncode, out.read().decode(errors="replace"), err.read().decode(errors="replace")


def timed(argv, out_dir, env=None, cwd=None, timeout=900):
    """Runs argv under /usr/bin/time -v. Returns start (ns, wall clock), the
    whole wall time (s), peak RSS (KiB), exit status, stdout and stderr."""
    time_file = out_dir / "time-v.txt"
    start = time.time_ns()
    status, stdout, stderr = run_to_files(["/usr/bin/time", "-v", "-o", str(time_file)] + list(argv), out_dir,
                                          env=env, cwd=cwd, timeout=timeout)
    wall = (time.time_ns() - start) / 1e9
    rss, timed_status, cpu = parse_time_v(time_file)
    return dict(start=start, wall=wall, rss_kib=rss, status=timed_status if timed_status is not None else status,
                cpu=cpu, stdout=stdout, stderr=stderr)


def median(values):
    return statistics.median(values) if values else None
