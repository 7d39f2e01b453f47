"""The report tool's figures of scripts/bench (group "post"): `post` from
its start to its end, with the recording user interface answering Yes, for
setup logs of 1, 8 and 100 MiB and 1 GiB sent to the loopback sink
(bench_sink.py): wall time and peak memory, natively, under 64-bit Wine
(x86_64 build) and under 32-bit Wine (the i686 product build). Logs larger
than the mail size limit go cut to it; each run checks that the question
and the thanks were shown and that one message within the limit arrived."""
import json
import os
import subprocess
import sys

from bench_common import MiB, NATIVE, REPEATS, REPO, WINE, log, median, timed
from bench_peers import PLATFORM_32 as WINE32
from bench_wine import wine_path

LOG_SIZES = [("1 MiB", 1 * MiB), ("8 MiB", 8 * MiB), ("100 MiB", 100 * MiB), ("1 GiB", 1024 * MiB)]
# The goal for peak memory: three times the message sent plus this.
CONSTANT_MIB = 32


def cache_value(build, name):
    """A variable of a CMake build's cache, or None."""
    try:
        for line in (build / "CMakeCache.txt").read_text().splitlines():
            if line.startswith(name + ":"):
                return line.split("=", 1)[1]
    except OSError:
        pass
    return None


def make_log(path, size):
    """A setup log of `size` bytes in windows-1252: varied lines like those
    of a real verbose log, the failing step in the middle and the exit code
    at the end."""
    block = bytearray()
    n = 0
    while len(block) < 4 * MiB:
        n += 1
        block += (b"MSI (s) (A4:1C) [09:%02d:%02d:%03d]: Component: Tarnwick.Core%d; Installed: Absent; "
                  b"Request: Local; Action: Local; Caf\xe9 %d\r\n" % (n // 60000 % 60, n // 1000 % 60, n % 1000,
                                                                     n % 97, n * 7919 % 100003))
    head = b"Property(C): SOURCEURL = http://download.tarnwick.example/web/5230/full\r\n"
    failing = (b"Action 09:14:07: SetupError. dialog SetupError: Error 1720. There is a problem.\r\n"
               b"Action ended 09:14:09: INSTALL. Return value 3.\r\n")
    tail = b"MainEngineThread is returning 1603\r\n"
    with open(path, "wb") as f:
        f.write(head)
        for half in (size // 2, size - len(tail)):
            while f.tell() < half:
                f.write(block[:half - f.tell()])
            if half == size // 2:
                f.write(failing)
        f.write(tail)


class sink:
    """bench_sink.py on the port built into post_bench."""

    def __init__(self, port, report):
        self.report = report
        if report.exists():
            report.unlink()
        self.process = subprocess.Popen([sys.executable, str(REPO / "scripts" / "lib" / "bench_sink.py"),
                                         str(report), str(port)], stdout=subprocess.PIPE, text=True)
        self.process.stdout.readline()

    def messages(self):
        if not self.report.exists():
            return []
        return [json.loads(x) for x in self.report.read_text().splitlines() if x.strip()]

    def stop(self):
        self.process.terminate()
        self.process.wait()


def one_run(argv, folder, record, record_as_seen, env, received, limit):
    """post in `folder` once; its figures, or an error text."""
    if record.exists():
        record.unlink()
    before = len(received.messages())
    run = timed(list(argv) + ["1603"], folder, env=dict(env, TW_UI_RECORD=record_as_seen, TW_UI_ANSWERS="y",
                                                        LC_ALL="C"), cwd=folder, timeout=1800)
    boxes = [line.split("\t")[0:2] for line in record.read_text(errors="replace").splitlines()] \
        if record.exists() else []
    messages = received.messages()[before:]
    if run["status"] != 0 or boxes != [["question", "Installation failed"], ["notice", "Report submitted"]]:
        return None, "status %s, boxes %s: %s" % (run["status"], boxes, (run["stdout"] + run["stderr"])[-300:])
    if len(messages) != 1 or messages[0]["bytes"] > limit:
        return None, "the sink received %s" % messages
    run["message"] = messages[0]["bytes"]
    return run, None


def post_figures(table, args, wine, wine32):
    platforms = [(NATIVE, args.native / "bin" / "post_bench", lambda exe: [exe], dict(os.environ), str)]
    if args.wine and (args.wine / "bin" / "post_bench.exe").exists():
        platforms.append((WINE, args.wine / "bin" / "post_bench.exe", wine.command, wine.env, wine_path))
    elif args.wine:
        table.miss("Wine: post", "post_bench.exe of the x86_64 build is missing")
    if args.wine32 and (args.wine32 / "bin" / "post_bench.exe").exists():
        platforms.append((WINE32, args.wine32 / "bin" / "post_bench.exe", wine32.command, wine32.env, wine_path))
    elif args.wine32:
        table.miss("32-bit Wine: post", "post_bench.exe of the i686 build is missing")
    port = cache_value(args.native, "TW_BENCH_MAIL_PORT")
    limit = int(cache_value(args.native, "TARNWICK_MAIL_SIZE_LIMIT") or 0)
    work = args.out / "post"
    work.mkdir(parents=True, exist_ok=True)
    received = sink(port, work / "sink.jsonl")
    try:
        for label, size in LOG_SIZES:
            log("post with a %s log" % label)
            make_log(work / "install.txt", size)
            for platform, exe, command, env, as_seen in platforms:
                runs = []
                for _ in range(1 if size > 100 * MiB else REPEATS):
                    run, error = one_run(command(exe), work, work / "boxes.txt", as_seen(work / "boxes.txt"), env,
                                         received, limit)
                    if error:
                        table.miss("%s: post, %s log" % (platform, label), error)
                        break
                    runs.append(run)
                if not runs:
                    continue
                message = max(r["message"] for r in runs)
                # A whole ANSI log takes at least 4/3 of its size in base64.
                cut = "cut to " if 3 * message < 4 * size else ""
                table.add("post", "post, %s log, start to end" % label, platform, median([r["wall"] for r in runs]),
                          "s", note="the message %s%d bytes; CPU time %.2f s" % (
                              cut, message, median([r["cpu"] for r in runs])))
                goal = 3 * message / MiB + CONSTANT_MIB
                table.add("memory", "post peak RSS, %s log" % label, platform, max(r["rss_kib"] for r in runs) / 1024,
                          "MiB", goal_text="< 3x message + %d MiB" % CONSTANT_MIB, limit=goal,
                          note="RSS of the Wine process, Wine's own mappings included"
                          if platform != NATIVE else "")
    finally:
        received.stop()
        for name in ("install.txt", "boxes.txt"):
            if (work / name).exists():
                (work / name).unlink()
