"""Wine for scripts/bench: one persistent wineserver per prefix for the
whole run, so that no figure pays the server's start, and the argv that
runs a Windows program in that prefix."""
import os
import subprocess
from pathlib import Path

from bench_common import REPO, run_to_files

WINESERVER = "/usr/lib/wine/wineserver"


def wine_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class wine_prefix:
    """A Wine prefix of the given width ("win64" or "win32") under which
    the figure programs run, and its wineserver while started."""

    def __init__(self, arch, prefix):
        self.arch = arch
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=str(prefix))
        self.server = None

    def command(self, *argv):
        """The argv running a Windows program (and its arguments) here."""
        return [REPO / "scripts" / "wine-run", self.arch, self.prefix] + list(argv)

    def start(self, out_dir):
        """Creates the prefix, waits until its first server has ended, then
        keeps one server running (-p) until stop()."""
        run_to_files(self.command("cmd", "/c", "exit"), out_dir, env=self.env, timeout=300)
        run_to_files([WINESERVER, "-w"], out_dir, env=self.env, timeout=120)
        self.server = subprocess.Popen([WINESERVER, "-p", "-f"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.server:
            subprocess.run([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            self.server.wait(timeout=30)
            self.server = None
