"""The installer next to its peers (group "peers" of scripts/bench).

On the same payload (the setup program padded with random bytes), in
interleaved rounds:
- natively: Reader, makeself (--nocomp, its default MD5 check), md5sum of
  the payload alone, and md5sum followed by cp of it;
- under 32-bit Wine, where the kernel runs 32-bit programs: the i686
  Reader.exe and an NSIS installer (SetCompress off, CRCCheck on, silent)
  that extracts the same payload into its plugins folder and runs it.
Every installer's figure is the time from its start to the start of the
setup program (which writes the time at once); the ratios are peer ÷ Reader
(above 1: Reader is faster). Also the stub sizes: what each installer adds
to the payload.
"""
import os
import shutil
import subprocess
import time
from pathlib import Path

from bench_common import median

MiB = 1 << 20
ROUNDS = 3
# Before the largest payload: time for the memory freed by the earlier
# cases to be handed back to the host on virtual machines that report free
# pages, so that the writes of the big case meet such memory (where large
# writes into page cache get expensive).
PAUSE_BEFORE_BIG = 20
MD5SUM_GOAL = 1 / 1.10
PLATFORM_32 = "Wine (i686 build, 32-bit)"


def runs_32bit_programs():
    """Whether this kernel executes 32-bit programs (and so 32-bit Wine)."""
    try:
        return subprocess.run(["/lib/ld-linux.so.2", "--version"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


def pause_before_big(log):
    log("pausing %d s before the largest payload (freed memory goes back to the host)" % PAUSE_BEFORE_BIG)
    time.sleep(PAUSE_BEFORE_BIG)


def make_makeself(setup_file, setup_name, stamp, output, work):
    """makeself --nocomp of a folder holding the setup file (a hard link),
    which runs it with the stamp file as its argument."""
    source = work / "makeself-src"
    shutil.rmtree(source, ignore_errors=True)
    source.mkdir()
    os.link(setup_file, source / setup_name)
    try:
        subprocess.run(["makeself", "--nocomp", "--nox11", "--quiet", str(source), str(output), "bench",
                        "./" + setup_name, str(stamp)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
    finally:
        shutil.rmtree(source, ignore_errors=True)


def make_nsis(setup_file, setup_name, stamp_windows_path, output, work):
    """An NSIS installer with the setup file stored (SetCompress off) and
    the CRC check on, silent; it extracts the file into $PLUGINSDIR (a fresh
    folder under the temporary folder, removed at the end) and runs it."""
    script = work / "bench.nsi"
    script.write_text("\n".join([
        'Unicode true',
        'Name "bench"',
        'OutFile "%s"' % output,
        'SetCompress off',
        'CRCCheck on',
        'SilentInstall silent',
        'RequestExecutionLevel user',
        'Section',
        '  InitPluginsDir',
        '  SetOutPath "$PLUGINSDIR"',
        '  File "/oname=%s" "%s"' % (setup_name, setup_file),
        '  ExecWait \'"$PLUGINSDIR\\%s" %s\'' % (setup_name, stamp_windows_path),
        '  SetOutPath "$TEMP"',
        'SectionEnd',
        '']))
    subprocess.run(["makensis", "-V1", str(script)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, timeout=1800)
    os.chmod(output, 0o755)


def peer_figures(table, h, sizes, log):
    """h: the runner's helpers and settings (a namespace): native (bin of the
    native build), win32 (bin of the i686 build or None), work, timed,
    run_installer, make_setup_file, pack, warm, wine_path, wine32 (argv
    prefix for 32-bit Wine), wine32_env, reference_copy. Returns rows for the
    peers plot."""
    rows = []
    work = h.work / "peers"
    work.mkdir(parents=True, exist_ok=True)
    stamp = work / "setup-started.txt"
    tmp = work / "tmp"
    tmp.mkdir(exist_ok=True)
    env = dict(os.environ, TMPDIR=str(tmp))
    have_makeself = shutil.which("makeself") is not None
    have_nsis = shutil.which("makensis") is not None
    if not have_makeself:
        table.miss("makeself", "makeself is not installed (Debian package makeself)")
    wine32 = h.win32 is not None and runs_32bit_programs()
    if h.win32 is None or not wine32:
        why = ("this kernel cannot execute 32-bit programs, so 32-bit Wine cannot run here"
               if not runs_32bit_programs() else "the i686 Windows build is missing")
        log("NOTE: no Reader.exe and NSIS figures: " + why)
        table.miss("NSIS and Reader.exe under 32-bit Wine", why)
    elif not have_nsis:
        table.miss("NSIS", "makensis is not installed (Debian package nsis)")

    stub_sizes = {}
    for index, (label, size) in enumerate(sizes):
        if size > 1024 * MiB and index > 0:
            pause_before_big(log)
        log("peers with a %s payload (load average %.2f %.2f %.2f)" % ((label,) + os.getloadavg()))
        row = dict(size=label)

        # ---- natively: Reader, makeself, md5sum, md5sum + cp
        setup_file = work / "setup_stamp"
        h.make_setup_file(h.native / "setup_stamp", setup_file, size)
        installer = work / "installer"
        h.pack(h.native / "chunkpack", h.native / "Reader", setup_file, "setup_stamp", str(stamp), installer)
        stub_sizes["Reader (native)"] = installer.stat().st_size - size
        shell = work / "makeself.run"
        if have_makeself:
            make_makeself(setup_file, "setup_stamp", stamp, shell, work)
            stub_sizes["makeself"] = shell.stat().st_size - size
        h.warm(setup_file, installer, *([shell] if have_makeself else []))
        reader, peer, md5, md5cp = [], [], [], []
        for _ in range(ROUNDS):
            reader.append(h.run_installer([installer], stamp, work, env, cached=[installer])["to_setup"])
            if have_makeself:
                peer.append(h.run_installer([shell, "--quiet", "--nox11"], stamp, work, env,
                                            cached=[shell])["to_setup"])
            reference = h.reference_copy(setup_file, work / "copy", work)
            md5.append(reference["digest_wall"])
            md5cp.append(reference["wall"])
        for p in (installer, shell, setup_file):
            if p.exists():
                p.unlink()
        ours = median(reader)
        row.update(reader=ours, makeself=median(peer), md5sum=median(md5), md5sum_cp=median(md5cp))
        note = "ratio = reference time / Reader time (above 1: Reader is faster); medians of %d interleaved rounds" \
            % ROUNDS
        if peer:
            table.add("peers", "makeself / Reader, %s" % label, "native", ours, "s", "lower",
                      "makeself --nocomp (MD5)", median(peer), note=note)
        table.add("peers", "md5sum + cp / Reader, %s" % label, "native", ours, "s", "lower", "md5sum + cp",
                  median(md5cp), note=note)
        table.add("peers", "md5sum alone / Reader, %s" % label, "native", ours, "s", "lower", "md5sum alone",
                  median(md5), MD5SUM_GOAL, ">= 0.91x (1.10x md5sum time)", note=note)

        # ---- under 32-bit Wine: Reader.exe and NSIS
        if wine32:
            setup_exe = work / "setup_stamp.exe"
            h.make_setup_file(h.win32 / "setup_stamp.exe", setup_exe, size)
            installer = work / "installer.exe"
            h.pack(h.native / "chunkpack", h.win32 / "Reader.exe", setup_exe, "setup_stamp.exe",
                   h.wine_path(stamp), installer)
            stub_sizes["Reader.exe (i686)"] = installer.stat().st_size - size
            nsis = work / "nsis.exe"
            if have_nsis:
                try:
                    make_nsis(setup_exe, "setup_stamp.exe", h.wine_path(stamp), nsis, work)
                    stub_sizes["NSIS"] = nsis.stat().st_size - size
                except subprocess.CalledProcessError as failure:
                    table.miss("NSIS, %s" % label, "makensis failed: %s" % failure.stderr[-300:])
            h.warm(setup_exe, installer, *([nsis] if nsis.exists() else []))
            ours32, nsis_runs = [], []
            try:
                for _ in range(ROUNDS):
                    ours32.append(h.run_installer(h.wine32 + [installer], stamp, work, h.wine32_env,
                                                  cached=[installer])["to_setup"])
                    if nsis.exists():
                        nsis_runs.append(h.run_installer(h.wine32 + [nsis], stamp, work, h.wine32_env,
                                                         cached=[nsis])["to_setup"])
            except (RuntimeError, subprocess.TimeoutExpired) as failure:
                table.miss("32-bit Wine, %s" % label, str(failure))
            for p in (installer, nsis, setup_exe):
                if p.exists():
                    p.unlink()
            if ours32:
                row.update(reader32=median(ours32), nsis=median(nsis_runs))
                if nsis_runs:
                    table.add("peers", "NSIS (CRC on) / Reader.exe, %s" % label, PLATFORM_32, median(ours32), "s",
                              "lower", "NSIS, SetCompress off, CRCCheck on", median(nsis_runs), 1.0, ">= 1.00x",
                              note=note)
                else:
                    table.add("peers", "Reader.exe to setup start, %s" % label, PLATFORM_32, median(ours32), "s")
        rows.append(row)
    for name, value in stub_sizes.items():
        table.add("size", "stub size: %s" % name, "native" if "native" in name or name == "makeself" else PLATFORM_32,
                  value / 1024, "KiB", note="installer size less the payload")
    shutil.rmtree(work, ignore_errors=True)
    return rows, stub_sizes


def plot(rows, stub_sizes, machine_line, out_dir, png):
    """The ratios per payload size and the stub sizes; None, or why no plot."""
    gnuplot = shutil.which("gnuplot")
    if not gnuplot:
        return "gnuplot is not installed (Debian package gnuplot-nox)"
    if not rows:
        return "no peer figures"

    def ratio(r, key, ours="reader"):
        return "NaN" if r.get(key) is None or not r.get(ours) else repr(r[key] / r[ours])

    data = out_dir / "plot-peers.dat"
    with open(data, "w") as f:
        for r in rows:
            f.write('"%s"\t%s\t%s\t%s\t%s\n' % (r["size"], ratio(r, "makeself"), ratio(r, "md5sum_cp"),
                                              ratio(r, "md5sum"), ratio(r, "nsis", "reader32")))
    sizes = out_dir / "plot-stubs.dat"
    with open(sizes, "w") as f:
        for name, value in stub_sizes.items():
            f.write('"%s"\t%r\n' % (name, value / 1024))
    script = """
set terminal pngcairo size 1500,520 font "DejaVu Sans,10"
set output "{png}"
set datafile separator "\\t"
set termoption noenhanced
set multiplot title "{title}" font ",11"
set origin 0,0
set size 0.64,0.95
set title "Peer time / Reader time, start to setup start (above 1: Reader is faster)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9 relative
set logscale y
set yrange [0.1:10]
set ytics ("0.1" 0.1, "0.2" 0.2, "0.5" 0.5, "0.91" 0.909, "1" 1, "2" 2, "5" 5, "10" 10)
set grid ytics
set key below horizontal
plot "{data}" using 2:xtic(1) lc rgb "#9467bd" title "makeself (MD5)", \\
     '' using 3 lc rgb "#7f7f7f" title "md5sum + cp", \\
     '' using 4 lc rgb "#2ca02c" title "md5sum alone (goal: >= 0.91)", \\
     '' using 5 lc rgb "#d62728" title "NSIS, CRC on / Reader.exe (32-bit Wine)", \\
     1 with lines dt 2 lc rgb "black" notitle
set origin 0.64,0
set size 0.36,0.95
unset logscale y
set yrange [0:*]
set ytics auto
set title "Stub size: installer less payload (KiB)"
set style fill solid 0.8 border -1
set boxwidth 0.6
set xtics rotate by 20 right
plot "{sizes}" using 0:2:xtic(1) with boxes lc rgb "#1f77b4" notitle, \\
     '' using 0:2:(sprintf("%.0f", $2)) with labels offset 0,0.7 notitle
unset multiplot
""".format(png=png, title=machine_line.replace('"', "'"), data=data, sizes=sizes)
    path = out_dir / "plot-peers.gp"
    path.write_text(script)
    done = subprocess.run([gnuplot, str(path)], capture_output=True, text=True)
    if done.returncode != 0 or not Path(png).exists():
        return "gnuplot failed: " + done.stderr[-400:]
    return None
