#!/usr/bin/env python3
"""Runs the figures of scripts/bench, prints them side by side with the
reference tools measured in the same run, and writes CSV, a table and a PNG
plot to the output folder.

    bench_run.py --native BUILD [--wine BUILD64] [--stubs BUILD32] [--wine32 BUILD32]
                 --out DIR [--big auto|yes|no] [--update-docs DOCS_DIR]

BUILD is a native-release build with the benchmarks (bin/Reader, bin/chunkpack,
bin/setup_stamp, bin/send_mail_run, bin/md5_rate, bin/post_bench and the
Google Benchmark programs of bench/); BUILD64 an x86_64 Windows build with
bin/Reader.exe and the figure programs of bench/system, run under 64-bit Wine;
BUILD32 the i686 product build whose bin/Reader.exe and bin/post.exe sizes are
reported, and (--wine32) whose bin/Reader.exe and bin/setup_stamp.exe run
under 32-bit Wine next to NSIS (group "peers", bench_peers.py) and whose
bin/post_bench.exe runs there too (group "post").

This file only picks and orders the groups; each group lives in its own
module:
    size       bench_groups_size.py       file sizes of the i686 product
    gbench     bench_groups_compute.py    Google Benchmark pairs
    md5        bench_groups_compute.py    md5_rate
    start      bench_groups_installer.py  start of an empty program
    installer  bench_groups_installer.py  Reader against md5sum + cp
    peers      bench_peers.py             Reader against makeself and NSIS
    send       bench_groups_mail.py       send_mail against smtplib
    post       bench_groups_post.py       post with logs up to 1 GiB: time and memory
Running programs: bench_common.py; the wineservers: bench_wine.py; tables,
CSV, plots and --update-docs: bench_report.py.
"""
import argparse
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench_groups_compute  # noqa: E402
import bench_groups_installer  # noqa: E402
import bench_groups_mail  # noqa: E402
import bench_groups_post  # noqa: E402
import bench_groups_size  # noqa: E402
import bench_peers  # noqa: E402
import bench_report  # noqa: E402
from bench_common import MiB, log, timed  # noqa: E402
from bench_wine import wine_path, wine_prefix  # noqa: E402

PEER_SIZES = [("64 MiB", 64 * MiB), ("512 MiB", 512 * MiB)]


def peers_group(table, args, wine32):
    """The peers at PEER_SIZES (and 1.9 GiB where --big allows it and the
    disk has room), or at --sizes. Returns the rows and the stub sizes of
    the peers plot."""
    sizes = bench_groups_installer.trial_sizes(args)
    if sizes is None:
        sizes = [size for size in PEER_SIZES]
        if args.big == "yes" or (args.big == "auto" and shutil.disk_usage(args.out).free > 12 * 1024 * MiB):
            sizes.append(bench_groups_installer.BIG_SIZE)
        else:
            table.miss("peers, 1.9 GiB payload", "--big no, or less than 12 GiB free on %s" % args.out)
    installer = bench_groups_installer
    helpers = argparse.Namespace(
        native=args.native / "bin", win32=args.wine32 / "bin" if args.wine32 else None, work=args.out / "work",
        timed=timed, run_installer=installer.run_installer, make_setup_file=installer.make_setup_file,
        pack=installer.pack, warm=installer.warm, reference_copy=installer.reference_copy, wine_path=wine_path,
        wine32_env=wine32.env,
        wine32=wine32.command())
    return bench_peers.peer_figures(table, helpers, sizes, log)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", type=Path, required=True)
    parser.add_argument("--wine", type=Path)
    parser.add_argument("--stubs", type=Path)
    parser.add_argument("--wine32", type=Path, help="i686 Windows build, for the peers and post under 32-bit Wine")
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--big", choices=["auto", "yes", "no"], default="auto")
    parser.add_argument("--sizes", help="setup-file sizes in MiB instead of 1,64,512 (trial runs)")
    parser.add_argument("--update-docs", type=Path)
    parser.add_argument("--only", default="",
                        help="comma-separated groups: gbench,md5,start,installer,peers,send,post,size")
    args = parser.parse_args()
    args.native = args.native.resolve()
    args.wine = args.wine.resolve() if args.wine else None
    args.wine32 = args.wine32.resolve() if args.wine32 else None
    args.out = args.out.resolve()
    args.out.mkdir(parents=True, exist_ok=True)
    only = set(filter(None, args.only.split(",")))
    want = lambda group: not only or group in only

    machine = bench_report.machine_info()
    table = bench_report.figure_table()
    wine = wine_prefix("win64", args.out / "wineprefix")
    wine32 = wine_prefix("win32", args.out / "wineprefix32")
    if args.wine32 and (want("peers") or want("post")) and bench_peers.runs_32bit_programs():
        wine32.start(args.out)
    peer_rows, stub_sizes = [], {}
    if args.wine:
        # One wineserver for the whole run, so that no figure pays its start.
        wine.start(args.out)
    plot_rows = []
    try:
        if want("size") and args.stubs:
            bench_groups_size.stub_size_figures(table, args.stubs.resolve())
        if want("gbench"):
            bench_groups_compute.add_google_figures(table, bench_groups_compute.google_benchmarks(args.native,
                                                                                                  args.out))
        if want("md5"):
            bench_groups_compute.md5_figures(table, args, wine)
        if want("start"):
            bench_groups_installer.process_start_figures(table, args, args.out, wine)
        if want("installer"):
            plot_rows = bench_groups_installer.installer_group(table, args, wine)
        if want("peers"):
            peer_rows, stub_sizes = peers_group(table, args, wine32)
        if want("send"):
            bench_groups_mail.send_figures(table, args, args.out, wine)
        if want("post"):
            bench_groups_post.post_figures(table, args, wine, wine32)
    finally:
        wine32.stop()
        wine.stop()
    machine["load_end"] = bench_report.load_average()

    bench_report.report(args.out, table, plot_rows, peer_rows, stub_sizes, machine, args.update_docs)
    return 1 if table.missing else 0


if __name__ == "__main__":
    sys.exit(main())
