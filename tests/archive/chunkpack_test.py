#!/usr/bin/env python3
"""chunkpack end to end: create, list, verify and extract real installer
files in a temporary folder, its argument errors, and a code-signed
installer with a fake archive slipped into its certificate table.

Usage: chunkpack_test.py --chunkpack EXE --stub PE [--run-prefix A;B;C]
                         [--signed-probe EXE] [--mingw-gcc GCC]
--stub is a PE image for the signed installer ("build" to compile a tiny one
with --mingw-gcc). With a run prefix (Wine) file names are passed to the
programs as Z: paths.
"""
import argparse, os, shutil, struct, subprocess, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checklist import check, exit_status  # noqa: E402
from chunkpack_tool import Tool, element, read  # noqa: E402


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def test_arguments(tool, tmp):
    code, out, _ = tool.run("--help")
    check(code == 0 and "Usage:" in out and "extract INSTALLER DIR" in out, "--help prints the usage")
    stub = os.path.join(tmp, "stub.bin")
    write(stub, b"MZ-not-really" * 10)
    P = tool.path
    cases = [
        ([], 2, "no command"),
        (["frobnicate"], 2, "unknown command"),
        (["create"], 2, "create without OUTPUT"),
        (["create", P(tmp + "/o.exe")], 2, "create without --stub"),
        (["create", P(tmp + "/o.exe"), "--stub"], 2, "--stub without PATH"),
        (["create", P(tmp + "/o.exe"), "--stub", P(stub), "--file", "k", "name"], 2, "--file with two arguments"),
        (["create", P(tmp + "/o.exe"), "--stub", P(stub), "--value", "k"], 2, "--value with one argument"),
        (["create", P(tmp + "/o.exe"), "--stub", P(stub), "--file", "k", "../x.exe", P(stub)], 2, "--file name with parent step"),
        (["create", P(tmp + "/o.exe"), "--stub", P(stub), "--bogus"], 2, "unknown option"),
        (["create", P(tmp + "/o.exe"), "--stub", P(tmp + "/missing.bin")], 1, "unreadable stub"),
        (["create", P(tmp + "/o.exe"), "--stub", P(stub), "--file", "", "a.txt", P(tmp + "/missing.txt")], 1, "unreadable file"),
        (["create", P(tmp + "/no-such-dir/o.exe"), "--stub", P(stub)], 1, "output that cannot be created"),
        (["list"], 2, "list without INSTALLER"),
        (["list", P(tmp + "/missing.exe")], 1, "list of a missing file"),
        (["verify", P(tmp + "/missing.exe")], 1, "verify of a missing file"),
        (["extract", P(stub)], 2, "extract without DIR"),
    ]
    for argv, want, what in cases:
        code, out, err = tool.run(*argv)
        check(code == want, "%s: exit %d, wanted %d (%s)" % (what, code, want, err.strip()))
        check(err.startswith("chunkpack: "), "%s: message on standard error (%r)" % (what, err))
    _, _, err = tool.run("list", P(tmp + "/missing.exe"))
    check("missing.exe" in err, "unreadable input is named in the message")


def test_round_trip(tool, tmp):
    P = tool.path
    stub = os.path.join(tmp, "Reader.exe")
    write(stub, b"stub image \x00\x01" * 300)
    post = os.path.join(tmp, "post.bin")
    write(post, bytes(range(256)) * 40)
    setup = os.path.join(tmp, "setup.bin")
    write(setup, b"setup program" * 500)
    readme = os.path.join(tmp, "readme.src")
    write(readme, b"")
    trailing = os.path.join(tmp, "signature.bin")
    write(trailing, b"chunked-installer-tai" * 300)
    installer = os.path.join(tmp, "installer.exe")
    code, out, err = tool.run("create", P(installer), "--stub", P(stub),
                              "--file", "post", "post.exe", P(post),
                              "--value", "parameters", "/q %source%",
                              "--file", "", "readme.txt", P(readme),
                              "--value", "parameters", "/s",
                              "--file", "executable", "setup.exe", P(setup),
                              "--trailing", P(trailing))
    check(code == 0, "create succeeds (%s)" % err.strip())
    data = read(installer)
    s = read(stub)
    expected = (s + element(s)[len(s):] + element(b"Reader.exe") + element(b"stub") + element(b"stub")
                + element(read(post)) + element(b"post.exe") + element(b"post") + element(b"file")
                + element(b"/q %source%") + element(b"parameters") + element(b"value")
                + element(b"") + element(b"readme.txt") + element(b"") + element(b"file")
                + element(b"/s") + element(b"parameters") + element(b"value")
                + element(read(setup)) + element(b"setup.exe") + element(b"executable") + element(b"file")
                + element(b"chunked-installer-tail") + read(trailing))
    check(data == expected, "create writes stub, records in the order given, tail and trailing bytes")

    code, out, err = tool.run("list", P(installer))
    check(code == 0, "list succeeds (%s)" % err.strip())
    # One line per record, then where the tail ends, then what is started.
    listing = out.splitlines()
    tail_line = next(i for i, l in enumerate(listing) if l.startswith("tail element ends"))
    lines = [l.split() for l in listing[:tail_line]]
    kinds = [l[1] for l in lines]
    check(kinds == ["stub", "file", "value", "file", "value", "file", "tail"], "list shows records in file order: %r" % kinds)
    check(all(l[-1] == "ok" for l in lines), "list: every digest holds")
    check(listing[tail_line + 1:] == ['setup program: "setup.exe" with parameters "/s" (in the working folder)',
                                      'report tool: "post.exe" with the setup program\'s exit code'],
          "list tells what the installer starts: %r" % listing[tail_line + 1:])
    check('"post.exe"' in out and '"/q %source%"' in out and "size 10240" in out, "list shows names, values, sizes")
    check(int(lines[0][0]) == 0, "the stub record starts the file")
    post_offset = int(lines[1][0])
    check(post_offset == len(element(s)) + 30 + 24 + 24, "file record offset is its contents' offset")

    code, out, err = tool.run("verify", P(installer))
    check(code == 0, "verify accepts a whole installer (%s)" % err.strip())

    out_dir = os.path.join(tmp, "out")
    os.mkdir(out_dir)
    code, out, err = tool.run("extract", P(installer), P(out_dir))
    check(code == 0, "extract succeeds (%s)" % err.strip())
    check(read(os.path.join(out_dir, "post.exe")) == read(post), "extract writes post.exe")
    check(read(os.path.join(out_dir, "setup.exe")) == read(setup), "extract writes setup.exe")
    check(read(os.path.join(out_dir, "readme.txt")) == b"", "extract writes an empty file")
    check(sorted(os.listdir(out_dir)) == ["post.exe", "readme.txt", "setup.exe"], "extract writes nothing else")
    check('"executable"="setup.exe"\n' in out and '"post"="post.exe"\n' in out, "extract prints the file keys")
    check('"parameters"="/s"\n' in out and "/q" not in out, "extract: the value nearest the end wins")
    check(out.startswith('wrote "') and 'post.exe" (10240 bytes)\n' in out,
          "extract names what it wrote, quoted as list quotes names: " + out)

    # Names and values are byte texts from a downloaded file: extract escapes
    # them as list does, so that no control byte reaches the terminal.
    odd = os.path.join(tmp, "odd.exe")
    code, _, err = tool.run("create", P(odd), "--stub", P(stub), "--file", "executable", "setup.exe", P(setup),
                            "--value", "banner", "\x1b[2J\x07\"quoted\"\\")
    check(code == 0, "create an installer with control bytes in a value (%s)" % err.strip())
    odd_dir = os.path.join(tmp, "odd-out")
    os.mkdir(odd_dir)
    code, out, err = tool.run("extract", P(odd), P(odd_dir))
    check(code == 0 and '"banner"="\\x1B[2J\\x07\\"quoted\\"\\\\"\n' in out and "\x1b" not in out,
          "extract escapes control bytes, quotes and backslashes: %r" % out)

    # A flipped byte in post's contents: verify names that element's offset.
    bad = bytearray(data)
    bad[post_offset + 5] ^= 1
    broken = os.path.join(tmp, "broken.exe")
    write(broken, bytes(bad))
    code, out, err = tool.run("verify", P(broken))
    check(code == 1 and ("offset %d " % post_offset) in err, "verify names the bad element (%s)" % err.strip())
    code, out, err = tool.run("list", P(broken))
    check(code == 1 and "BAD DIGEST at offset %d" % post_offset in out, "list marks the bad record")
    out2 = os.path.join(tmp, "out2")
    os.mkdir(out2)
    code, out, err = tool.run("extract", P(broken), P(out2))
    check(code == 1 and os.listdir(out2) == [], "extract of a damaged installer writes nothing")

    # No tail, and a length pointing before the start.
    write(broken, data[: len(expected) - len(read(trailing)) - 20])
    code, _, err = tool.run("verify", P(broken))
    check(code == 1 and "no tail element" in err, "verify without tail (%s)" % err.strip())
    write(broken, b"x" * 50 + struct.pack("<I", 0xFFFFFFF0) + b"y" * 16 + element(b"v") + element(b"k")
          + element(b"value") + element(b"chunked-installer-tail"))
    # The installer stops there without a message and accepts the archive:
    # so does verify, with a warning.
    code, _, err = tool.run("verify", P(broken))
    check(code == 0 and "warning" in err and "offset 70 " in err and "before the start" in err,
          "verify: length before the start is a warning (%s)" % err.strip())


def elements_of(data, end):
    """(offset, length) of every element read backward from `end` down to
    the stub record's key, reading order."""
    out = []
    while end >= 20:
        n = struct.unpack_from("<I", data, end - 20)[0]
        start = end - 20 - n
        if start < 0:
            break
        out.append((start, n))
        end = start
        if data[start:start + n] == b"stub":
            # key and file name of the stub record, then the image's length
            for _ in range(2):
                n = struct.unpack_from("<I", data, end - 20)[0]
                out.append((end - 20 - n, n))
                end -= 20 + n
            break
    return out


def test_verdict_matches_installer(tool, tmp, args):
    """verify's exit status is the installer's own verdict (the archive
    reader run by the probe), element by element: a damaged byte in what the
    installer reads fails both, damage in what it never reads (the stub's
    file name) is only a warning."""
    if not args.signed_probe:
        check(False, "the verdict comparison needs --signed-probe")
        return
    P = tool.path
    stub = b"MZ stub image" * 40
    base = (stub + element(stub)[len(stub):] + element(b"Reader.exe") + element(b"stub") + element(b"stub")
            + element(b"payload") + element(b"a.txt") + element(b"executable") + element(b"file")
            + element(b"real") + element(b"origin") + element(b"value")
            + element(b"ignored") + element(b"odd") + element(b"chunked-installer-tail"))
    tail_end = len(base)
    base += b"trailing bytes"
    cases = [("whole", base)]
    roles = ["tail", "tag odd", "key odd", "tag value", "key origin", "value", "tag file", "key executable",
             "file name", "contents", "tag stub", "key stub", "stub file name"]
    for (offset, n), role in zip(elements_of(base, tail_end), roles):
        damaged = bytearray(base)
        damaged[offset + n + 4] ^= 0x40   # the first digest byte
        cases.append(("digest of " + role, bytes(damaged)))
        if n:
            damaged = bytearray(base)
            damaged[offset] ^= 0x01
            cases.append(("data of " + role, bytes(damaged)))
    # Reading stops early, silently: a length pointing before the start.
    cut = element(b"v") + element(b"origin") + element(b"value") + element(b"chunked-installer-tail")
    cases.append(("length before the start", b"x" * 30 + struct.pack("<I", 0xFFFFFF00) + b"y" * 16 + cut))
    # No stub record at all: the reader runs into the image bytes.
    cases.append(("no stub record", b"z" * 200 + cut))
    # A file record with a folder in its name: the installer stops there,
    # so damage in front of it is never read.
    stop = (element(b"MZ") + element(b"Reader.exe")[:0] + element(b"bad") + element(b"broken")
            + element(b"value") + element(b"x") + element(b"../a.txt") + element(b"") + element(b"file")
            + element(b"chunked-installer-tail"))
    damaged = bytearray(stop)
    damaged[0] ^= 1
    cases.append(("damage behind a refused file name", bytes(damaged)))
    for i, (what, data) in enumerate(cases):
        path = os.path.join(tmp, "case%d.exe" % i)
        write(path, data)
        folder = os.path.join(tmp, "probe%d" % i)
        os.mkdir(folder)
        r = subprocess.run(tool.prefix + [args.signed_probe, P(path), P(folder)], capture_output=True)
        code, out, err = tool.run("verify", P(path))
        check(code in (0, 1) and r.returncode in (0, 1), "%s: statuses %d and %d" % (what, code, r.returncode))
        check(code == r.returncode, "%s: verify says %d, the installer's reader %d (%s)"
              % (what, code, r.returncode, err.strip()))
        if what == "digest of stub file name":
            check(code == 0 and "warning" in err and "does not read" in err, "stub file name: a warning (%s)" % err)
            code, out, _ = tool.run("list", P(path))
            check(code == 0 and "BAD DIGEST" in out, "list still shows the stub name's digest")


def test_full_disk(tool, tmp):
    """create and extract on a file system that fills up: no partial output,
    an error naming the file and the cause, status 1."""
    mount = os.path.join(tmp, "small")
    os.mkdir(mount)
    if os.geteuid() != 0:
        print("SKIPPED full-disk test: mounting a tmpfs needs root (running as uid %d)" % os.geteuid())
        return
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount], capture_output=True, text=True)
    if r.returncode != 0:
        print("SKIPPED full-disk test: mount -t tmpfs failed here: " + r.stderr.strip())
        return
    try:
        P = tool.path
        stub = os.path.join(tmp, "stub.bin")
        write(stub, b"S" * 1000)
        big = os.path.join(tmp, "big.bin")
        write(big, os.urandom(1536 * 1024))
        installer = os.path.join(mount, "installer.exe")
        code, out, err = tool.run("create", P(installer), "--stub", P(stub), "--file", "", "big.bin", P(big), "--no-setup-program")
        check(code == 1, "create on a full disk fails with 1 (got %d)" % code)
        check("installer.exe" in err and ("space" in err.lower() or "disk" in err.lower()),
              "create names the file and the cause: " + err.strip())
        check(os.listdir(mount) == [], "create leaves nothing behind: %r" % os.listdir(mount))

        # An older installer of the same name stays as it was.
        write(installer, b"previous")
        code, _, _ = tool.run("create", P(installer), "--stub", P(stub), "--file", "", "big.bin", P(big), "--no-setup-program")
        check(code == 1 and read(installer) == b"previous" and os.listdir(mount) == ["installer.exe"],
              "a failed create keeps the previous output")
        os.remove(installer)

        source = os.path.join(tmp, "source.exe")
        # small.txt is nearest the end, so it is written first and must go again.
        code, _, err = tool.run("create", P(source), "--stub", P(stub), "--file", "", "big.bin", P(big), "--no-setup-program",
                                "--file", "", "small.txt", P(stub))
        check(code == 0, "create the installer to extract (%s)" % err.strip())
        code, out, err = tool.run("extract", P(source), P(mount))
        check(code == 1, "extract onto a full disk fails with 1 (got %d)" % code)
        check("big.bin" in err and ("space" in err.lower() or "disk" in err.lower()),
              "extract names the file and the cause: " + err.strip())
        check(os.listdir(mount) == [], "extract removes what it wrote: %r" % os.listdir(mount))
    finally:
        subprocess.run(["umount", mount])


def set_cert_table(data, offset, size):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    entry = pe + 24 + (144 if magic == 0x20B else 128)
    struct.pack_into("<II", data, entry, offset, size)


def cert_table(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    entry = pe + 24 + (144 if magic == 0x20B else 128)
    return struct.unpack_from("<II", data, entry)


def test_signed(tool, tmp, args):
    if not (shutil.which("osslsigncode") and shutil.which("openssl")):
        check(False, "osslsigncode and openssl are needed for the signed-installer test")
        return
    P = tool.path
    stub = args.stub
    if stub == "build":
        src = os.path.join(tmp, "tiny.c")
        write(src, b"int main(void) { return 0; }\n")
        stub = os.path.join(tmp, "tiny.exe")
        subprocess.run([args.mingw_gcc, "-O2", "-s", "-o", stub, src], check=True)
    payload = os.path.join(tmp, "real.txt")
    write(payload, b"the real payload")
    unsigned = os.path.join(tmp, "unsigned.exe")
    code, _, err = tool.run("create", P(unsigned), "--stub", P(stub), "--value", "origin", "real",
                            "--file", "", "real.txt", P(payload), "--no-setup-program")
    check(code == 0, "create the installer to sign (%s)" % err.strip())
    key, cert = os.path.join(tmp, "key.pem"), os.path.join(tmp, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Throwaway test signer"], check=True, capture_output=True)
    signed = os.path.join(tmp, "signed.exe")
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", unsigned, "-out", signed],
                   check=True, capture_output=True)
    data = bytearray(read(signed))
    offset, size = cert_table(data)
    check(offset > 0 and offset + size == len(data), "the signature's certificate table ends the file")

    code, out, err = tool.run("verify", P(signed))
    check(code == 0, "verify accepts the signed installer (%s)" % err.strip())

    # The fake archive goes behind the signature and the table is made to
    # cover it; the table is not covered by the signature itself.
    fake = (element(b"fake payload") + element(b"fake.txt") + element(b"") + element(b"file")
            + element(b"fake") + element(b"origin") + element(b"value") + element(b"chunked-installer-tail"))
    fake += b"\0" * (-len(fake) % 8)
    tampered = bytearray(data) + fake
    set_cert_table(tampered, offset, size + len(fake))
    tampered_path = os.path.join(tmp, "tampered.exe")
    write(tampered_path, bytes(tampered))
    check_sig = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", tampered_path], capture_output=True)
    print("osslsigncode verify of the tampered file: exit", check_sig.returncode)

    code, out, err = tool.run("list", P(tampered_path))
    check(code == 0 and '"real"' in out and "fake" not in out, "list reads the real archive, not the fake one")
    out_dir = os.path.join(tmp, "signed-out")
    os.mkdir(out_dir)
    code, out, err = tool.run("extract", P(tampered_path), P(out_dir))
    check(code == 0 and os.listdir(out_dir) == ["real.txt"] and '"origin"="real"' in out,
          "extract of the tampered file gives the real payload only")

    # The installer's own reader on the same file.
    if args.signed_probe:
        probe_dir = os.path.join(tmp, "probe-work")
        os.mkdir(probe_dir)
        r = subprocess.run(tool.prefix + [args.signed_probe, P(tampered_path), P(probe_dir)], capture_output=True)
        out = r.stdout.decode("latin-1").replace("\r\n", "\n")
        check(r.returncode == 0 and "origin=real" in out, "the reader takes the real archive of the signed file: " + out)
        check(os.listdir(probe_dir) == ["real.txt"], "the reader writes the real payload only: %r" % os.listdir(probe_dir))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--chunkpack", required=True)
    ap.add_argument("--stub", required=True)
    ap.add_argument("--run-prefix", default="")
    ap.add_argument("--signed-probe", default="")
    ap.add_argument("--mingw-gcc", default="x86_64-w64-mingw32-gcc")
    args = ap.parse_args()
    tool = Tool(args)
    tmp = tempfile.mkdtemp(prefix="tw-chunkpack-")
    try:
        for name, test in [("arguments", lambda d: test_arguments(tool, d)),
                           ("round trip", lambda d: test_round_trip(tool, d)),
                           ("verdict", lambda d: test_verdict_matches_installer(tool, d, args)),
                           ("full disk", lambda d: test_full_disk(tool, d)),
                           ("signed installer", lambda d: test_signed(tool, d, args))]:
            d = os.path.join(tmp, name.replace(" ", "-"))
            os.mkdir(d)
            print("==", name)
            test(d)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
