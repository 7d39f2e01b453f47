"""The mail figures of scripts/bench (group "send"): send_mail of a 10 MiB
setup log to a local sink (bench_sink.py) against Python's smtplib
(bench_smtplib.py) on the same message, natively and under Wine, with a
check that every client delivered exactly the expected dot-stuffed bytes."""
import json
import random
import re
import subprocess
import sys
import zlib
from pathlib import Path

from bench_common import MiB, NATIVE, REPO, WINE, median, run_to_files
from bench_wine import wine_path


def make_log(path, size):
    """A setup log of `size` bytes: ASCII lines like those of a real one."""
    rnd = random.Random(20261211)
    words = ["Property(C):", "MSI (s) (A4:2C)", "Action", "InstallInitialize", "RegisterComponents",
             "CustomAction", "returned", "value", "C:\\Program Files\\Tarnwick\\", "Error", "1720",
             "component", "feature", "Note:", "SOURCEDIR", "ProductVersion", "5.2.3.0"]
    out = bytearray()
    n = 0
    while len(out) < size:
        n += 1
        line = "[%02d:%02d:%02d:%03d]: %s" % (n // 3600000 % 24, n // 60000 % 60, n // 1000 % 60, n % 1000,
                                              " ".join(rnd.choice(words) for _ in range(rnd.randint(3, 14))))
        out += line.encode() + b"\r\n"
    Path(path).write_bytes(bytes(out[:size]))


def send_figures(table, args, out_dir, wine):
    log_file = out_dir / "setup-log-10m.txt"
    message_file = out_dir / "message.txt"
    report = out_dir / "sink.jsonl"
    make_log(log_file, 10 * MiB)
    if report.exists():
        report.unlink()
    sink = subprocess.Popen([sys.executable, str(REPO / "scripts" / "lib" / "bench_sink.py"), str(report)],
                            stdout=subprocess.PIPE, text=True)
    try:
        port = sink.stdout.readline().strip()
        repeat = 5

        def sink_reports():
            if not report.exists():
                return []
            return [json.loads(x) for x in report.read_text().splitlines() if x.strip()]

        done = subprocess.run([str(args.native / "bin" / "send_mail_run"), str(log_file), "127.0.0.1", port,
                               "--repeat", str(repeat), "--dump", str(message_file), "--per-line", "1"],
                              capture_output=True, text=True, timeout=900, stdin=subprocess.DEVNULL)
        ours = [float(x) for x in re.findall(r"^send_seconds ([\d.]+)", done.stdout, re.M)]
        if done.returncode != 0 or len(ours) != repeat:
            table.miss("send_mail", "send_mail_run failed: " + done.stderr[-400:])
            return
        per_line = [float(x) for x in re.findall(r"^per_line_seconds ([\d.]+)", done.stdout, re.M)]
        ours_wire = sink_reports()
        done = subprocess.run([sys.executable, str(REPO / "scripts" / "lib" / "bench_smtplib.py"), port,
                               str(message_file), str(repeat)],
                              capture_output=True, text=True, timeout=900)
        ref = [float(x) for x in re.findall(r"^send_seconds ([\d.]+)", done.stdout, re.M)]
        wires = sink_reports()
        ref_wire = wires[len(ours_wire):]
        # The bytes that must arrive: the message lines, each line that
        # begins with "." with one more in front.
        stuffed = re.sub(rb"(?m)^\.", b"..", message_file.read_bytes())
        expected = (len(stuffed), zlib.crc32(stuffed))
        same = bool(ours_wire) and bool(ref_wire) and all((w["bytes"], w["crc32"]) == expected
                                                          for w in ours_wire + ref_wire)
        note = "sink: %d DATA bytes, CRC-32 %08x; %s" % (
            ours_wire[0]["bytes"], ours_wire[0]["crc32"],
            "both clients sent exactly the expected dot-stuffed bytes" if same
            else "THE BYTES RECEIVED DIFFER FROM THE EXPECTED ONES")
        if not same:
            table.miss("send_mail wire check", note)
        table.add("mail", "send_mail, 10 MiB log", NATIVE, median(ours), "s", "lower", "smtplib", median(ref),
                  1.0, ">= 1.00x", note=note)
        if per_line:
            table.add("mail", "one send per line (as before gathering)", NATIVE, median(per_line), "s", "lower",
                      "smtplib", median(ref), note="the same exchange, one send call per message line")

        exe = args.wine / "bin" / "send_mail_run.exe" if args.wine else None
        if exe and exe.exists():
            _, stdout, stderr = run_to_files(wine.command(exe, wine_path(log_file), "127.0.0.1", port,
                                                          "--repeat", "3", "--per-line", "1"),
                                             out_dir, env=wine.env)
            wine_times = [float(x) for x in re.findall(r"^send_seconds ([\d.]+)", stdout, re.M)]
            if wine_times:
                wine_wire = sink_reports()[len(wires):]
                same_wine = bool(wine_wire) and all((w["bytes"], w["crc32"]) == expected for w in wine_wire)
                table.add("mail", "send_mail, 10 MiB log", WINE, median(wine_times), "s", "lower",
                          "smtplib (native)", median(ref), 1.0, ">= 1.00x",
                          note="the expected bytes arrived" if same_wine else "WIRE BYTES DIFFER FROM THE EXPECTED ONES")
                if not same_wine:
                    table.miss("Wine: send_mail wire check", "the bytes received differ from the expected ones")
                per_line = [float(x) for x in re.findall(r"^per_line_seconds ([\d.]+)", stdout, re.M)]
                if per_line:
                    table.add("mail", "one send per line (as before gathering)", WINE, median(per_line), "s",
                              "lower", "smtplib (native)", median(ref),
                              note="the same exchange, one send call per message line")
            else:
                table.miss("Wine: send_mail", (stdout + stderr)[-400:])
    finally:
        sink.terminate()
        sink.wait()
        for p in (log_file, message_file):
            if p.exists():
                p.unlink()
