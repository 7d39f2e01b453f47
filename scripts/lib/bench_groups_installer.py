"""The installer figures of scripts/bench (groups "installer" and "start"):
Reader from its start to the setup program's start against md5sum + cp of
the same setup file, its peak memory, natively and under Wine, and the
cost of starting an empty program. The helpers that build and run an
installer serve the peers group as well."""
import os
import shutil
import subprocess
import time
from pathlib import Path

import bench_peers
from bench_common import MiB, NATIVE, REPEATS, WINE, log, median, timed
from bench_wine import wine_path

READER_SIZES = [("1 MiB", 1 * MiB), ("64 MiB", 64 * MiB), ("512 MiB", 512 * MiB)]
BIG_SIZE = ("1.9 GiB", int(1.9 * 1024) * MiB)


def trial_sizes(args):
    """The setup-file sizes given by --sizes (MiB, comma-separated), or None."""
    if not args.sizes:
        return None
    return [("%s MiB" % n, int(n) * MiB) for n in args.sizes.split(",")]


def make_setup_file(stamp_program, path, size):
    """The setup program followed by random bytes up to `size` bytes."""
    image = Path(stamp_program).read_bytes()
    if size < len(image):
        raise RuntimeError("setup file of %d bytes is smaller than the program" % size)
    with open(path, "wb") as out:
        out.write(image)
        left = size - len(image)
        with open("/dev/urandom", "rb") as noise:
            while left:
                piece = noise.read(min(left, 8 * MiB))
                out.write(piece)
                left -= len(piece)
    os.chmod(path, 0o755)


def pack(chunkpack, stub, setup_file, setup_name, stamp_argument, output):
    subprocess.run([str(chunkpack), "create", str(output), "--stub", str(stub),
                    "--value", "parameters", stamp_argument,
                    "--file", "executable", setup_name, str(setup_file)],
                   check=True, stdout=subprocess.DEVNULL, timeout=900)
    os.chmod(output, 0o755)


def warm(*paths):
    """Reads the files once so that every timed run starts from the page cache."""
    for p in paths:
        with open(p, "rb") as f:
            while f.read(16 * MiB):
                pass


def run_installer(argv, stamp, out_dir, env=None, cached=()):
    """One installer run: time to the setup program's start, whole run, peak RSS.
    The files `cached` (the installer) are read into the page cache first,
    as after a download: Reader tells the system that it will not read its
    archive again, so that a run may leave it out of the cache, and every
    timed run starts from the same state."""
    for attempt in range(40):
        if stamp.exists():
            stamp.unlink()
        warm(*cached)
        # Every timed run starts without dirty pages of earlier writes, so
        # that none pays for another's write-back.
        os.sync()
        run = timed(argv, out_dir, env=env, timeout=300)
        if stamp.exists():
            fields = stamp.read_text().split()
            run["to_setup"] = (int(fields[0]) - run["start"]) / 1e9
            run["digest"] = fields[1] if len(fields) > 1 else None
            return run
        # Status 1 without a setup start: another installation (a test run
        # of someone else) holds the machine-wide lock. A lock error ("OpenMutex
        # returned ...") comes from a test that replaces the lock file for a
        # moment. Both pass; try again.
        busy = run["status"] == 1 or "OpenMutex returned" in run["stdout"] + run["stderr"]
        if busy and attempt < 39:
            log("the installer lock is busy or being tested; retrying")
            time.sleep(0.5)
            continue
        raise RuntimeError("installer run did not start the setup program (status %s): %s" %
                           (run["status"], (run["stdout"] + run["stderr"])[-400:]))


def reference_copy(setup_file, copy_dir, out_dir):
    """md5sum of the setup file, then cp of it into a fresh folder: wall
    time of both ("wall") and of md5sum alone ("digest_wall"), peak RSS,
    CPU time and the digest."""
    if copy_dir.exists():
        shutil.rmtree(copy_dir)
    copy_dir.mkdir(parents=True)
    os.sync()
    digest = timed(["md5sum", setup_file], out_dir)
    copy = timed(["cp", setup_file, copy_dir / "setup"], out_dir)
    shutil.rmtree(copy_dir)
    return dict(wall=digest["wall"] + copy["wall"], digest_wall=digest["wall"],
                rss_kib=max(digest["rss_kib"] or 0, copy["rss_kib"] or 0), cpu=digest["cpu"] + copy["cpu"],
                digest=digest["stdout"].split()[0] if digest["stdout"].strip() else None)


def check_extracted(table, title, runs, refs):
    """Every run's setup program saw the setup file with the digest that
    md5sum gave for the original."""
    expected = {r["digest"] for r in refs}
    seen = {r.get("digest") for r in runs}
    if len(expected) != 1 or seen != expected:
        table.miss(title + ": extracted file check", "md5 of the extracted setup file %s, of the original %s"
                   % (sorted(map(str, seen)), sorted(map(str, expected))))
        return False
    return True


def native_work_folder(out_dir):
    """The folder of the installer runs, the setup program's stamp file, the
    native runs' temporary folder and their environment, which names it."""
    work = out_dir / "work"
    work.mkdir(parents=True, exist_ok=True)
    native_tmp = work / "tmp-native"
    native_tmp.mkdir(exist_ok=True)
    return work, work / "setup-started.txt", native_tmp, dict(os.environ, TMPDIR=str(native_tmp))


def installer_figures(table, args, out_dir, sizes, wine):
    work, stamp, native_tmp, env = native_work_folder(out_dir)
    native = args.native / "bin"
    wine_bin = args.wine / "bin" if args.wine else None
    plot_rows = []

    for label, size in sizes:
        log("installer with a %s setup file" % label)
        setup_file = work / "setup_stamp"
        installer = work / "installer"
        make_setup_file(native / "setup_stamp", setup_file, size)
        pack(native / "chunkpack", native / "Reader", setup_file, "setup_stamp",
             "--digest setup_stamp " + str(stamp), installer)
        warm(setup_file, installer)
        reader_runs, ref_runs = [], []
        repeats = 1 if size > 1024 * MiB else REPEATS
        for _ in range(repeats):
            reader_runs.append(run_installer([installer], stamp, work, env, cached=[installer]))
            ref_runs.append(reference_copy(setup_file, work / "copy", work))
        check_extracted(table, "Reader, %s" % label, reader_runs, ref_runs)
        leftovers = list(native_tmp.iterdir())
        if leftovers:
            log("note: the working folder was left behind: %s" % leftovers)
        to_setup = median([r["to_setup"] for r in reader_runs])
        ref = median([r["wall"] for r in ref_runs])
        rss = max(r["rss_kib"] for r in reader_runs) / 1024
        table.add("installer", "Reader to setup start, %s" % label, NATIVE, to_setup, "s", "lower",
                  "md5sum + cp", ref, 1 / 1.3, ">= 0.77x (1.3x time)",
                  note="CPU time (user + system) of the whole run %.2f s, of md5sum + cp %.2f s" % (
                      median([r["cpu"] for r in reader_runs]), median([r["cpu"] for r in ref_runs])))
        table.add("memory", "Reader peak RSS, %s" % label, NATIVE, rss, "MiB", "lower",
                  "md5sum/cp", max(r["rss_kib"] for r in ref_runs) / 1024,
                  goal_text="< 64 MiB", limit=64)
        plot_rows.append(dict(size=label, platform=NATIVE, to_setup=to_setup, ref=ref, rss=rss,
                              whole=median([r["wall"] for r in reader_runs]),
                              cpu=median([r["cpu"] for r in reader_runs]), ref_cpu=median([r["cpu"] for r in ref_runs])))
        installer.unlink()

        if wine_bin and (wine_bin / "Reader.exe").exists():
            log("the same under Wine")
            wine_setup = work / "setup_stamp.exe"
            wine_installer = work / "installer.exe"
            setup_file.unlink()
            make_setup_file(wine_bin / "setup_stamp.exe", wine_setup, size)
            pack(native / "chunkpack", wine_bin / "Reader.exe", wine_setup, "setup_stamp.exe",
                 "--digest setup_stamp.exe " + wine_path(stamp), wine_installer)
            warm(wine_setup, wine_installer)
            wine_runs, wine_refs = [], []
            try:
                for _ in range(repeats):
                    wine_runs.append(run_installer(wine.command(wine_installer), stamp, work, wine.env,
                                                  cached=[wine_installer]))
                    wine_refs.append(reference_copy(wine_setup, work / "copy", work))
            except (RuntimeError, subprocess.TimeoutExpired) as failure:
                table.miss("Wine: Reader, %s" % label, str(failure))
            if wine_runs:
                check_extracted(table, "Wine: Reader, %s" % label, wine_runs, wine_refs)
                to_setup = median([r["to_setup"] for r in wine_runs])
                ref = median([r["wall"] for r in wine_refs])
                rss = max(r["rss_kib"] for r in wine_runs) / 1024
                table.add("installer", "Reader to setup start, %s" % label, WINE, to_setup, "s", "lower",
                          "md5sum + cp", ref, 1 / 1.3, ">= 0.77x (1.3x time)",
                          note="includes two Wine process starts; CPU time of the whole run %.2f s, of "
                               "md5sum + cp %.2f s" % (median([r["cpu"] for r in wine_runs]),
                                                      median([r["cpu"] for r in wine_refs])))
                table.add("memory", "Reader peak RSS, %s" % label, WINE, rss, "MiB", "lower",
                          "md5sum/cp", max(r["rss_kib"] for r in wine_refs) / 1024,
                          goal_text="< 64 MiB", limit=64,
                          note="RSS of the Wine process, Wine's own mappings included")
                plot_rows.append(dict(size=label, platform=WINE, to_setup=to_setup, ref=ref, rss=rss,
                                      whole=median([r["wall"] for r in wine_runs]),
                                      cpu=median([r["cpu"] for r in wine_runs]),
                                      ref_cpu=median([r["cpu"] for r in wine_refs])))
            wine_setup.unlink()
            wine_installer.unlink()
        if setup_file.exists():
            setup_file.unlink()
    shutil.rmtree(work, ignore_errors=True)
    return plot_rows


def process_start_figures(table, args, out_dir, wine):
    """The cost of starting a program that does nothing, natively and under
    Wine: part of every installer figure (the installer and the setup
    program are two program starts)."""
    stamp = out_dir / "start-stamp.txt"
    native = run_installer([args.native / "bin" / "setup_stamp", stamp], stamp, out_dir)
    runs = [native["to_setup"]]
    for _ in range(4):
        runs.append(run_installer([args.native / "bin" / "setup_stamp", stamp], stamp, out_dir)["to_setup"])
    table.add("installer", "start of an empty program", NATIVE, median(runs), "s")
    exe = args.wine / "bin" / "setup_stamp.exe" if args.wine else None
    if exe and exe.exists():
        runs = []
        for _ in range(5):
            runs.append(run_installer(wine.command(exe, wine_path(stamp)), stamp, out_dir,
                                      wine.env)["to_setup"])
        table.add("installer", "start of an empty program", WINE, median(runs), "s")
    if stamp.exists():
        stamp.unlink()




PROGRESS_SIZE = ("1 GiB", 1024 * MiB)  # long enough for the line to show on an idle machine
PROGRESS_REPEATS = 5


def progress_figures(table, args, out_dir):
    """Extraction with the progress shown against the product built without
    it (TARNWICK_PROGRESS_WINDOWS off): both installers run on a terminal
    (script(1) gives them one), where the first draws its progress line,
    in turns, so that a slow moment of the machine falls on both."""
    native = args.native / "bin"
    quiet_stub = native / "Reader_without_progress"
    if not quiet_stub.exists():
        table.miss("Reader with its progress shown", "no Reader_without_progress in %s" % native)
        return
    label, size = PROGRESS_SIZE
    work, stamp, _, env = native_work_folder(out_dir)
    setup_file = work / "setup_stamp"
    make_setup_file(native / "setup_stamp", setup_file, size)
    installers = {}
    for name, stub in (("shown", native / "Reader"), ("off", quiet_stub)):
        installers[name] = work / ("installer-progress-" + name)
        pack(native / "chunkpack", stub, setup_file, "setup_stamp", "--digest setup_stamp " + str(stamp),
             installers[name])
    log("installer with a %s setup file, progress shown and built without it" % label)
    runs = {"shown": [], "off": []}
    for _ in range(PROGRESS_REPEATS):
        for name, installer in installers.items():
            runs[name].append(run_installer(["script", "-qec", str(installer), "/dev/null"], stamp, work, env,
                                            cached=[installer]))
    shown = median([r["to_setup"] for r in runs["shown"]])
    off = median([r["to_setup"] for r in runs["off"]])
    drawn = sum("%" in r["stdout"] for r in runs["shown"])
    table.add("installer", "Reader to setup start, progress shown, %s" % label, NATIVE, shown, "s", "lower",
              "built without it", off, 1 / 1.01, ">= 0.99x (1 % time)",
              note="medians of %d runs each, in turns; the progress line was drawn in %d of %d runs" % (
                  PROGRESS_REPEATS, drawn, PROGRESS_REPEATS))
    for installer in installers.values():
        installer.unlink()
    setup_file.unlink()


def installer_group(table, args, wine):
    """Reader at the sizes of READER_SIZES (or --sizes), then at 1.9 GiB
    where --big asks for it or, with auto, where extraction streams and the
    disk has room. Returns the rows of the installer plot."""
    sizes = trial_sizes(args) or READER_SIZES
    plot_rows = installer_figures(table, args, args.out, sizes, wine)
    progress_figures(table, args, args.out)
    # The 1.9 GiB case shows streaming extraction; extraction that
    # holds whole elements in memory has shown its growth already.
    streams = all(r["rss"] < 64 for r in plot_rows if r["size"] == "512 MiB")
    free = shutil.disk_usage(args.out).free
    if args.big == "yes" or (args.big == "auto" and streams and free > 12 * 1024 * MiB):
        bench_peers.pause_before_big(log)
        plot_rows += installer_figures(table, args, args.out, [BIG_SIZE], wine)
    elif args.big == "auto" and not streams:
        table.miss("1.9 GiB setup file", "extraction holds each element whole in memory (peak RSS "
                   "grows with the setup file, see the 512 MiB row); a 32-bit process cannot hold "
                   "a 1.9 GiB element, so this case is left out")
    elif args.big == "auto":
        table.miss("1.9 GiB setup file", "less than 12 GiB free on %s" % args.out)
    return plot_rows
