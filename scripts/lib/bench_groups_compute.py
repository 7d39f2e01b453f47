"""The compute figures of scripts/bench (groups "gbench" and "md5"): the
Google Benchmark programs of bench/archive and bench/mail, paired with
their references by name, and md5_rate natively and under Wine."""
import json
import os
import re
import shutil
import subprocess

from bench_common import MiB, NATIVE, WINE, log, run_to_files


# ---------------------------------------------------------------- Google Benchmark

def google_benchmarks(native, out_dir):
    """Runs every Google Benchmark program built from bench/archive and
    bench/mail and returns {name: entry} over all of them."""
    results = {}
    programs = []
    for group in ("archive", "mail"):
        folder = native / "bench" / group
        if not folder.is_dir():
            continue
        # The programs land in bin/; their build folder names their targets.
        for target_dir in sorted(folder.glob("CMakeFiles/*.dir")):
            exe = native / "bin" / target_dir.name[:-4]
            if exe.is_file() and os.access(exe, os.X_OK):
                programs.append(exe)
    # Their scratch files (installers of up to 256 MiB) go into a folder of
    # ours that is removed afterwards.
    scratch = out_dir / "gbench-tmp"
    scratch.mkdir(exist_ok=True)
    env = dict(os.environ, TMPDIR=str(scratch))
    for exe in programs:
        json_out = out_dir / ("gbench-%s.json" % exe.name)
        log("running %s" % exe.name)
        done = subprocess.run([str(exe), "--benchmark_format=json", "--benchmark_out=%s" % json_out,
                               "--benchmark_out_format=json"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=900)
        if done.returncode != 0 or not json_out.exists():
            log("%s failed: %s" % (exe.name, done.stderr.decode(errors="replace")[-500:]))
            continue
        for entry in json.loads(json_out.read_text())["benchmarks"]:
            if entry.get("run_type", "iteration") != "iteration":
                continue
            entry["program"] = exe.name
            # Google Benchmark appends the run settings ("/min_time:2.000",
            # "/real_time"...) to the name; the pairs go by the plain name.
            name = "/".join(part for part in entry["name"].split("/")
                            if not re.match(r"(min_time|min_warmup_time|iterations|repeats|threads):|"
                                            r"(real_time|manual_time|process_time)$", part))
            results[name] = entry
    shutil.rmtree(scratch, ignore_errors=True)
    return results


def seconds_of(entry):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry.get("time_unit", "ns")]
    return entry["real_time"] * scale


def add_google_figures(table, results):
    """Pairs our benchmarks with their references by their names in
    bench/archive and bench/mail."""
    def rate(entry):
        return entry["bytes_per_second"] / 1e6

    log_size = 10 * MiB
    pairs = [  # title, ours, reference, reference name, unit, goal, goal text
        ("md5, 16 KiB buffers (one digest each)", "md5_ours_16k", "md5_openssl_16k", "OpenSSL MD5", "MB/s",
         0.9, ">= 0.90x"),
        ("md5, 64 MiB in 16 KiB updates", "md5_ours_whole/pieces_of_16k:1", "md5_openssl_whole/pieces_of_16k:1",
         "OpenSSL MD5", "MB/s", 0.9, ">= 0.90x"),
        ("md5, 64 MiB whole buffer", "md5_ours_whole/pieces_of_16k:0", "md5_openssl_whole/pieces_of_16k:0",
         "OpenSSL MD5", "MB/s", 0.9, ">= 0.90x"),
        ("to_base64, 57 bytes", "to_base64/57", "EVP_EncodeBlock_fresh/57", "OpenSSL EVP base64", "MB/s",
         1 / 1.5, ">= 0.67x (1.5x time)"),
        ("to_base64, 10 MiB", "to_base64/%d" % log_size, "EVP_EncodeBlock_fresh/%d" % log_size,
         "OpenSSL EVP base64", "MB/s", 1 / 1.5, ">= 0.67x (1.5x time)"),
        ("base64 into kept room, 10 MiB", "encode_bits_reused/%d" % log_size,
         "EVP_EncodeBlock_reused/%d" % log_size, "OpenSSL EVP base64", "MB/s", None, ""),
        ("extraction of a 256 MiB file (in-process)", "extract_256mib", "md5_and_copy_256mib",
         "our md5 + copy, in-process", "s", None, ""),
    ]
    for title, ours_name, ref_name, ref_title, unit, goal, goal_text in pairs:
        ours, ref = results.get(ours_name), results.get(ref_name)
        if not ours or not ref:
            table.miss(title, "benchmark %s or %s did not run" % (ours_name, ref_name))
            continue
        if unit == "MB/s":
            table.add("compute", title, NATIVE, rate(ours), unit, "higher", ref_title, rate(ref), goal, goal_text,
                      note="%s vs %s" % (ours_name, ref_name))
        else:
            table.add("archive", title, NATIVE, seconds_of(ours), unit, "lower", ref_title, seconds_of(ref), goal,
                      goal_text, note="%s vs %s" % (ours_name, ref_name))

    for arg, label in (("0", "0 B"), ("16384", "16 KiB"), ("4194304", "4 MiB")):
        entry = results.get("tail_search/" + arg)
        naive = results.get("tail_search_byte_per_step/" + arg)
        if not entry:
            table.miss("tail search, %s trailing" % label, "benchmark tail_search/%s did not run" % arg)
            continue
        table.add("archive", "tail search, %s trailing" % label, NATIVE, seconds_of(entry), "s", "lower",
                  "one 22-byte read per byte" if naive else "", seconds_of(naive) if naive else None,
                  note="tail_search/%s" % arg)
    entry = results.get("lines_of_base64_log")
    if entry:
        table.add("mail", "lines of a 10 MiB log (base64 wire form)", NATIVE, seconds_of(entry), "s",
                  note="lines_of_base64_log, %d lines" % entry.get("lines", 0))
    else:
        table.miss("lines of a 10 MiB log", "benchmark lines_of_base64_log did not run")


# ---------------------------------------------------------------- md5_rate

def md5_rate(argv, out_dir, env=None):
    _, stdout, _ = run_to_files(argv, out_dir, env=env, timeout=600)
    rates = dict(re.findall(r"^(md5_\w+_MBps) ([\d.]+)", stdout, re.M))
    return {k: float(v) for k, v in rates.items()}


def md5_figures(table, args, wine):
    """md5_rate natively, and the x86_64 build of it under Wine against the
    native figure."""
    rates = md5_rate([args.native / "bin" / "md5_rate"], args.out)
    if rates:
        table.add("compute", "md5 (md5_rate), 16 KiB blocks", NATIVE, rates["md5_16k_MBps"], "MB/s", "higher")
        table.add("compute", "md5 (md5_rate), whole buffer", NATIVE, rates["md5_whole_MBps"], "MB/s", "higher")
    exe = args.wine / "bin" / "md5_rate.exe" if args.wine else None
    if exe and exe.exists():
        wine_rates = md5_rate(wine.command(exe), args.out, wine.env)
        for key, title in (("md5_16k_MBps", "16 KiB blocks"), ("md5_whole_MBps", "whole buffer")):
            if key in wine_rates:
                table.add("compute", "md5 (md5_rate), " + title, WINE, wine_rates[key], "MB/s", "higher",
                          "same program, native", rates.get(key))
