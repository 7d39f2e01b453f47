#!/usr/bin/env python3
"""The example product built the release way: examples/ configured for
Windows (the i686 product; x86_64 under 64-bit Wine where this kernel cannot
run 32-bit programs, said plainly) in two build folders, `cmake --build`
making the installer from its manifest in each. The two installers must be
byte-identical (the first build also signs its installer with a
throwaway certificate, checked by the build; the unsigned files are
compared); a no-op build must leave the installer alone and a changed
input must repack it; then the installer runs under Wine end to end, as the
demo does: the sample setup fails with 1603, a simulated user answers the
report tool's real message boxes in a virtual X display, and the report
arrives at a real SMTP server (aiosmtpd) on a free loopback port.

Usage: example_installer_test.py SOURCE_DIR WORK_DIR MAILBOX
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import postlib  # noqa: E402
from loopback import free_port  # noqa: E402
from smtp_sink import Sink  # noqa: E402
from checklist import check, exit_status  # noqa: E402


# A ccache whose base_dir holds the checkout writes the sources' paths
# relative to each build folder into the debug information (and so into the
# debug link's checksum in the programs); the builds compared here run
# without that rewriting.
BUILD_ENV = dict(os.environ, CCACHE_BASEDIR="")


def build(source, folder, arch, port, extra=()):
    """Configures and builds the example installer; returns the build log."""
    configure = ["cmake"] + list(extra) + ["-S", source, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                 "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/toolchain-%s-mingw.cmake" % (source, arch),
                 "-DTW_BUILD_TESTS=OFF", "-DTARNWICK_MAIL_HOST=127.0.0.1", "-DTARNWICK_MAIL_PORT=%d" % port,
                 "-DTARNWICK_DOWNLOAD_HOST=localhost"]
    r = subprocess.run(configure, capture_output=True, text=True, env=BUILD_ENV)
    if r.returncode != 0:
        raise RuntimeError("configuring %s failed:\n%s%s" % (folder, r.stdout[-2000:], r.stderr[-2000:]))
    return build_again(folder)


def build_again(folder):
    r = subprocess.run(["cmake", "--build", folder, "--target", "example_installer", "-j2"],
                       capture_output=True, text=True, env=BUILD_ENV)
    if r.returncode != 0:
        raise RuntimeError("building %s failed:\n%s%s" % (folder, r.stdout[-4000:], r.stderr[-2000:]))
    return r.stdout


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main():
    source, work, mailbox = sys.argv[1:4]
    if subprocess.run(["/lib/ld-linux.so.2", "--version"], capture_output=True).returncode == 0:
        arch, wine_arch = "i686", "win32"
    else:
        arch, wine_arch = "x86_64", "win64"
        print("NOTE: this kernel cannot execute 32-bit programs, so 32-bit Wine cannot run here;")
        print("NOTE: the example is built for x86_64 and run under 64-bit Wine instead of the i686 product.")
    port = free_port()
    one = os.path.join(work, "one")
    two = os.path.join(work, "second", "two")
    # The first build signs with a throwaway certificate, as a release
    # build would with its own.
    os.makedirs(work, exist_ok=True)
    key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Throwaway example signer"], check=True, capture_output=True)
    print("== building the example installer in", one, "(signed) and", two)
    log = build(source, one, arch, port, ["-DTARNWICK_SIGN_CERT=" + cert, "-DTARNWICK_SIGN_KEY=" + key])
    check("Signature verification: ok" in log and "archive is whole" in log and "signed and verified" in log,
          "the build signs the installer and checks the signed file:\n" + log[-3000:])
    build(source, two, arch, port, ["-UTARNWICK_SIGN_CERT", "-UTARNWICK_SIGN_KEY"])
    setup_one = os.path.join(one, "bin", "Tarnwick-Setup-unsigned.exe")
    setup_two = os.path.join(two, "bin", "Tarnwick-Setup.exe")
    with open(setup_one, "rb") as f:
        a = f.read()
    with open(setup_two, "rb") as f:
        b = f.read()
    check(a == b, "two builds in different folders give the same installer (first difference at offset %d)"
          % first_difference(a, b))

    # The build keeps the installer up to date, and only then repacks it.
    log = build_again(one)
    check("Packing installer" not in log, "a build without changes leaves the installer alone:\n" + log)
    os.utime(os.path.join(one, "bin", "post.exe"))
    log = build_again(one)
    check("Packing installer" in log and "Signing installer" in log,
          "a changed input (post.exe) repacks and signs the installer again:\n" + log)
    setup_one = os.path.join(one, "bin", "Tarnwick-Setup.exe")  # the signed one runs

    print("== running %s under Wine (%s) with an SMTP server on 127.0.0.1:%d" % (setup_one, wine_arch, port))
    runner = postlib.Runner([os.path.join(source, "scripts", "wine-run"), wine_arch,
                             os.path.join(one, "wineprefix")]).for_display()
    with Sink(port) as sink, postlib.VirtualDisplay() as display:
        user = postlib.BoxAnswerer(display, [(postlib.QUESTION_CAPTION, "y"), (postlib.THANKS_CAPTION, "Return")])
        user.start()
        result = runner.run(setup_one, env=display.env, timeout=600)
        user.stop.set()
        user.join(timeout=30)
        messages = sink.wait_for(1, seconds=10)
    check(result.returncode == 0, "the installer ends with 0: %d %s" % (result.returncode, result.stderr[-500:]))
    check(user.answered == [postlib.QUESTION_CAPTION, postlib.THANKS_CAPTION],
          "the report tool asked and thanked: %r" % user.answered)
    if check(len(messages) == 1, "one report arrived (%d)" % len(messages)):
        report = messages[0]
        check((report.mail_from, report.rcpt_tos) == ("<>", [mailbox]), "envelope")
        check(re.match(r"^TW:5230  OS:\d+\.\d+  ExitCode:1603 \(Error:1720\) \(download IP: 127\.0\.0\.1\)$",
                       report.header("Subject") or "") is not None, "subject: %r" % report.header("Subject"))
        body = report.body().decode("utf-8")
        check(body.startswith("\ufeff=== Verbose logging started") and "dialog SetupError: Error 1720." in body,
              "the sample setup's log is the body")
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
