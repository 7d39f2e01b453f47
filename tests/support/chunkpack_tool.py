"""chunkpack as the tests run it, natively or under Wine, and the archive
element that the tests build by hand."""
import hashlib
import struct
import subprocess


def element(data):
    """An archive element: the data, its length (32 bits, little-endian), its MD5."""
    return data + struct.pack("<I", len(data)) + hashlib.md5(data).digest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Tool:
    """Runs chunkpack given by --chunkpack, behind the --run-prefix (Wine) if any."""

    def __init__(self, args):
        self.prefix = [p for p in args.run_prefix.split(";") if p] if args.run_prefix else []
        self.exe = args.chunkpack

    def path(self, p):
        # Windows programs under Wine see the host's root as drive Z:.
        return "Z:" + p.replace("/", "\\") if self.prefix else p

    def run(self, *argv):
        """(exit status, standard output, standard error), texts as latin-1 with LF line ends."""
        r = subprocess.run(self.prefix + [self.exe] + list(argv), capture_output=True)
        out = r.stdout.decode("latin-1").replace("\r\n", "\n")
        err = r.stderr.decode("latin-1").replace("\r\n", "\n")
        return r.returncode, out, err
