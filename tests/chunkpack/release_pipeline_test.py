#!/usr/bin/env python3
"""The release engineer's steps with the real chunkpack on real files: an
installer made from a manifest, byte-identical when made again from copies
of the inputs in other folders, inspected as JSON, signed with a throwaway
certificate by scripts/sign-installer and checked again, and a signed file
changed afterwards caught.

Usage: release_pipeline_test.py --chunkpack EXE --stub PE|build [--run-prefix A;B;C]
With a run prefix (Wine) file names are passed to chunkpack as Z: paths.
"""
import argparse, json, os, shutil, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from checklist import check, exit_status  # noqa: E402
from chunkpack_tool import Tool, element, read  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


MANIFEST = b"""# a product in three files
stub bin/Reader.exe
file executable setup.exe "bin/my setup.exe"   # blanks in the path
value parameters "/log \\"%source%\\\\install.txt\\""
file post post.exe ../shared/post.exe
value origin caf\xe9
file "" readme.txt docs/readme.txt
trailing extra.bin
"""


def make_inputs(folder, reverse=False):
    """The inputs of MANIFEST under folder/product, written in a given order
    so that the file system's own order differs between folders."""
    files = {
        "product/bin/Reader.exe": b"MZ" + b"reader image " * 200,
        "product/bin/my setup.exe": b"setup program \x00\xff" * 300,
        "shared/post.exe": bytes(range(256)) * 20,
        "product/docs/readme.txt": b"Read me.\r\n",
        "product/extra.bin": b"extra bytes",
        "product/app.manifest": MANIFEST,
    }
    for name in (reversed(list(files)) if reverse else list(files)):
        write(os.path.join(folder, name), files[name])
    return files


def test_manifest(tool, tmp):
    P = tool.path
    files = make_inputs(os.path.join(tmp, "a"))
    installer = os.path.join(tmp, "a", "out", "setup.exe")
    os.makedirs(os.path.dirname(installer))
    depfile = os.path.join(tmp, "a", "out", "setup.d")
    code, out, err = tool.run("create", P(installer), "--manifest", P(os.path.join(tmp, "a", "product", "app.manifest")),
                              "--depfile", P(depfile))
    check(code == 0, "create --manifest succeeds (%s)" % err.strip())
    reader = files["product/bin/Reader.exe"]
    expected = (reader + element(reader)[len(reader):] + element(b"Reader.exe") + element(b"stub") + element(b"stub")
                + element(files["product/bin/my setup.exe"]) + element(b"setup.exe") + element(b"executable")
                + element(b"file")
                + element(b'/log "%source%\\install.txt"') + element(b"parameters") + element(b"value")
                + element(files["shared/post.exe"]) + element(b"post.exe") + element(b"post") + element(b"file")
                + element(b"caf\xe9") + element(b"origin") + element(b"value")
                + element(files["product/docs/readme.txt"]) + element(b"readme.txt") + element(b"") + element(b"file")
                + element(b"chunked-installer-tail") + files["product/extra.bin"])
    check(os.path.exists(installer) and read(installer) == expected,
          "the manifest's records, in its order, paths relative to the manifest")
    check(sorted(os.listdir(os.path.dirname(installer))) == ["setup.d", "setup.exe"], "no temporary file is left")
    if os.path.exists(depfile):
        dep = read(depfile).decode("latin-1")
        check("setup.exe:" in dep and "app.manifest" in dep and "my\\ setup.exe" in dep and "post.exe" in dep
              and "extra.bin" in dep, "the dependency file names the manifest and every input: " + dep)
    else:
        check(False, "--depfile writes the dependency file")

    # Reproducible: the same inputs copied into other folders, written in
    # the other order and at another time, give the same bytes.
    make_inputs(os.path.join(tmp, "b", "deeper"), reverse=True)
    again = os.path.join(tmp, "b", "setup.exe")
    code, _, err = tool.run("create", P(again), "--manifest",
                            P(os.path.join(tmp, "b", "deeper", "product", "app.manifest")))
    check(code == 0 and read(again) == read(installer), "a second build elsewhere gives the same bytes (%s)" % err.strip())

    # Errors name the manifest, the line and the column; nothing is written.
    bad = os.path.join(tmp, "a", "product", "bad.manifest")
    cases = [
        (b"stub bin/Reader.exe\nfile k a.exe\n", ":2:13: too few words"),
        (b"stub bin/Reader.exe\nvalue \"open\n", ":2:7: the quote opened here is not closed"),
        (b"stub bin/Reader.exe\nfile k sub/a.exe bin/Reader.exe\n", ":2:8: the name is not a plain file name"),
        (b"stub bin/Reader.exe\nfiles k a.exe x\n", ":2:1: unknown record kind"),
        (b"stub bin/Reader.exe\nfile k a.exe missing.bin\n", "bad.manifest:2:14: cannot open '"),
        (b"stub missing-stub.exe\nfile executable a.exe bin/Reader.exe\n", "bad.manifest:1:6: cannot open '"),
        (b"stub bin/Reader.exe\nfile executable a.exe bin/Reader.exe\ntrailing  gone.bin\n",
         "bad.manifest:3:11: cannot open '"),
    ]
    for text, says in cases:
        write(bad, text)
        target = os.path.join(tmp, "a", "out", "bad.exe")
        code, _, err = tool.run("create", P(target), "--manifest", P(bad))
        check(code == 1 and says in err and not os.path.exists(target), "%r: %s (%d: %s)" % (text, says, code, err.strip()))
    code, _, err = tool.run("create", P(os.path.join(tmp, "x.exe")), "--manifest", P(bad), "--value", "a", "b")
    check(code == 2, "--manifest with record options is a usage error (%d: %s)" % (code, err.strip()))

    if not tool.prefix:
        # The installer is a program for others to download: its mode is
        # 0777 less the umask, also when it replaces a file of another mode.
        for umask, mode in ((0o022, 0o755), (0o027, 0o750)):
            os.chmod(again, 0o700)
            old = os.umask(umask)
            try:
                code, _, err = tool.run("create", P(again), "--manifest",
                                        P(os.path.join(tmp, "b", "deeper", "product", "app.manifest")))
            finally:
                os.umask(old)
            got = os.stat(again).st_mode & 0o777
            check(code == 0 and got == mode, "umask %03o gives mode %03o (got %03o)" % (umask, mode, got))
    return installer


# Manifests of installers that cannot start what was meant, against create,
# verify, list --json and verify --json: (label, records behind the stub,
# what create says when it refuses or None, the findings, the setup program
# and its parameters as they expand, the report tool).
NO_EXECUTABLE = "no setup program: no record gives the variable executable"
EMPTY_EXECUTABLE = "no setup program: the variable executable does not expand to a file name"
NO_POST = "no report tool: no record gives the variable post"
EMPTY_POST = "no report tool: the variable post does not expand to a file name"
CHAIN = b"value parameters %c0%\n" + b"".join(b"value c%d %%c%d%%\n" % (i, i + 1) for i in range(5000))
SETUP, POST = b"file executable setup.exe setup.bin\n", b"file post post.exe post.bin\n"
LAUNCH_CASES = [
    ("no executable record", POST, NO_EXECUTABLE, [NO_EXECUTABLE], None, "", "post.exe"),
    ("a typo in the key", b"file executabel setup.exe setup.bin\n" + POST, NO_EXECUTABLE, [NO_EXECUTABLE],
     None, "", "post.exe"),
    ("executable refers to an empty value", b"value executable %nothing%\nvalue nothing \"\"\n" + POST,
     EMPTY_EXECUTABLE, [EMPTY_EXECUTABLE], None, "", "post.exe"),
    ("no post record", SETUP, None, [NO_POST], "setup.exe", "", None),
    ("post is empty", SETUP + b'value post ""\n', None, [EMPTY_POST], "setup.exe", "", None),
    ("a chain of 5000 values that ends in an unknown name", SETUP + CHAIN + POST, None,
     ['the variable parameters refers to "%c5000%"'], "setup.exe", "%c5000%", "post.exe"),
    ("a typo in a reference", SETUP + b'value parameters "/log %sorce%\\\\install.txt 100% sure"\n' + POST, None,
     ['the variable parameters refers to "%sorce%"'], "setup.exe", "/log %sorce%\\install.txt 100% sure",
     "post.exe"),
    ("an unknown name behind a known one", SETUP + b"value parameters %options%\nvalue options \"/q %quiet%\"\n"
     + b"value post %tool%\n", None, ['the variable parameters refers to "%quiet%"',
                                      'the variable post refers to "%tool%"'], "setup.exe", "/q %quiet%", "%tool%"),
    ("everything in place", SETUP + b'value parameters "/log %source%\\\\install.txt %extra% %commandline%"\n'
     + b"value extra /s\n" + POST, None, [], "setup.exe", "/log %source%\\install.txt /s %commandline%", "post.exe"),
]


def test_launch_findings(tool, tmp):
    P = tool.path
    os.makedirs(tmp)
    for name, data in (("Reader.exe", b"MZ stub"), ("setup.bin", b"setup"), ("post.bin", b"post")):
        write(os.path.join(tmp, name), data)
    manifest = os.path.join(tmp, "launch.manifest")
    installer = os.path.join(tmp, "launch.exe")
    for label, records, refusal, findings, executable, parameters, post in LAUNCH_CASES:
        write(manifest, b"stub Reader.exe\n" + records)
        if os.path.exists(installer):
            os.remove(installer)
        code, _, err = tool.run("create", P(installer), "--manifest", P(manifest))
        if refusal:
            check(code == 1 and refusal in err and "--no-setup-program" in err and not os.path.exists(installer),
                  "%s: create refuses (%d: %s)" % (label, code, err.strip()))
            code, _, err = tool.run("create", P(installer), "--manifest", P(manifest), "--no-setup-program")
            check(code == 0 and refusal not in err, "%s: --no-setup-program packs it (%s)" % (label, err.strip()))
            warned = findings[1:]
        else:
            check(code == 0, "%s: create packs it (%s)" % (label, err.strip()))
            warned = findings
        warnings = [line for line in err.splitlines() if line.startswith("chunkpack: warning: ")]
        check(len(warnings) == len(warned) and all(w in line for w, line in zip(warned, warnings)),
              "%s: create warns of %r: %r" % (label, warned, warnings))
        if not os.path.exists(installer):
            continue
        code, out, err = tool.run("verify", P(installer))
        warnings = [line for line in err.splitlines() if line.startswith("chunkpack: warning: ")]
        check(code == 0 and "archive is whole" in out and len(warnings) == len(findings)
              and all(f in line for f, line in zip(findings, warnings)),
              "%s: verify accepts it and warns of %r (%d: %s)" % (label, findings, code, err.strip()))
        started = ('setup program: "%s" with parameters "%s"' % (executable, parameters.replace("\\", "\\\\"))
                   if executable else "setup program: none; the installer starts nothing")
        check(started in out, "%s: verify tells what starts: %r" % (label, out))
        for command in ("verify", "list"):
            code, out, err = tool.run(command, "--json", P(installer))
            launch = json.loads(out)["launch"]
            check(code == 0 and launch["executable"] == executable and launch["parameters"] == parameters
                  and launch["post"] == post and len(launch["findings"]) == len(findings)
                  and all(f in got for f, got in zip(findings, launch["findings"])),
                  "%s: %s --json shows the launch: %r" % (label, command, launch))


def test_json(tool, tmp, installer):
    P = tool.path
    code, out, err = tool.run("list", "--json", P(installer))
    check(code == 0, "list --json succeeds (%s)" % err.strip())
    try:
        doc = json.loads(out)
    except ValueError as e:
        check(False, "list --json prints one JSON document: %s\n%s" % (e, out[:400]))
        return
    check(all(ord(c) < 128 for c in out), "the JSON text is plain ASCII")
    data = read(installer)
    check(doc["size"] == len(data) and doc["valid"] is True and doc["problem"] is None and doc["warnings"] == [],
          "size and verdict")
    kinds = [r["kind"] for r in doc["records"]]
    check(kinds == ["stub", "file", "value", "file", "value", "file", "tail"], "records in file order: %r" % kinds)
    by_key = {r.get("key"): r for r in doc["records"]}
    check(by_key["origin"]["value"].encode("latin-1") == b"caf\xe9", "texts come back byte for byte")
    check(by_key["parameters"]["value"] == '/log "%source%\\install.txt"', "quotes and backslashes survive")
    setup = by_key["executable"]
    contents = [e for e in setup["elements"] if e["role"] == "contents"][0]
    check(setup["name"] == "setup.exe" and setup["size"] == 16 * 300 and contents["length"] == 16 * 300
          and data[contents["offset"]:contents["offset"] + 15] == b"setup program \x00", "offsets point at the data")
    check(all(e["digest"] == "ok" for r in doc["records"] for e in r["elements"] if e["role"] != "image"),
          "every digest ok")
    stub = doc["records"][0]
    check(stub["offset"] == 0 and stub["elements"][0] == {"role": "image", "offset": 0, "length": 13 * 200 + 2,
                                                             "digest": "not checked", "read_by_installer": False}, "the stub image: %r" % stub)
    check(doc["tail"]["end"] == len(data) - 11 and doc["trailing"] == {"offset": len(data) - 11, "size": 11},
          "tail and trailing bytes: %r %r" % (doc["tail"], doc["trailing"]))
    check(doc["certificate_table"] is None, "no certificate table in an unsigned file")

    # Damage the readme's contents: verify --json says where, status 1.
    bad = bytearray(data)
    readme = [e for e in by_key[""]["elements"] if e["role"] == "contents"][0]
    bad[readme["offset"]] ^= 1
    broken = os.path.join(tmp, "broken.exe")
    write(broken, bytes(bad))
    code, out, err = tool.run("verify", "--json", P(broken))
    doc = json.loads(out)
    check(code == 1 and doc["valid"] is False and ("offset %d " % readme["offset"]) in doc["problem"],
          "verify --json of a damaged file: %d %r" % (code, doc["problem"]))
    flags = [(e["role"], e["digest"]) for r in doc["records"] if r.get("key") == "" for e in r["elements"]]
    check(("contents", "bad") in flags, "the bad element is marked: %r" % flags)
    code, _, err = tool.run("verify", "--xml", P(broken))
    check(code == 2, "an unknown option is a usage error")


def test_signing(tool, tmp, installer, args):
    for program in ("osslsigncode", "openssl"):
        if not shutil.which(program):
            check(False, "%s is needed for the signing test (scripts/lib/packages.sh installs it)" % program)
            return
    key, cert = os.path.join(tmp, "key.pem"), os.path.join(tmp, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Throwaway test signer"], check=True, capture_output=True)
    # A real PE image as the stub, so that the result can carry a signature.
    stub = args.stub
    if stub == "build":
        write(os.path.join(tmp, "tiny.c"), b"int main(void) { return 0; }\n")
        stub = os.path.join(tmp, "tiny.exe")
        subprocess.run([args.mingw_gcc, "-O2", "-s", "-o", stub, os.path.join(tmp, "tiny.c")], check=True)
    pe_installer = os.path.join(tmp, "unsigned.exe")
    write(os.path.join(tmp, "payload.txt"), b"payload")
    code, _, err = tool.run("create", tool.path(pe_installer), "--stub", tool.path(stub),
                            "--file", "", "payload.txt", tool.path(os.path.join(tmp, "payload.txt")),
                            "--no-setup-program")
    check(code == 0, "create the installer to sign (%s)" % err.strip())
    runner = []
    for word in tool.prefix:
        runner += ["--runner", word]
    signed = os.path.join(tmp, "signed.exe")
    sign = [os.path.join(ROOT, "scripts", "sign-installer"), "--cert", cert, "--key", key,
            "--chunkpack", args.chunkpack] + runner
    r = subprocess.run(sign + [pe_installer, signed], capture_output=True, text=True)
    check(r.returncode == 0 and os.path.exists(signed), "sign-installer signs and verifies: " + r.stdout[-400:] + r.stderr)
    check("Signature verification: ok" in r.stdout and "archive is whole" in r.stdout,
          "both checks ran on the signed file")
    if not os.path.exists(signed):
        return
    data = read(signed)
    code, out, err = tool.run("verify", tool.path(signed))
    check(code == 0 and "signature: certificate table at offset" in out and "ends the file" in out
          and "in front of it" in out, "verify tells where the signature is: " + out + err)
    code, out, _ = tool.run("verify", "--json", tool.path(signed))
    doc = json.loads(out)
    table = doc["certificate_table"]
    check(table is not None and table["offset"] + table["size"] == len(data) and table["ends_file"]
          and table["archive_in_front"] and doc["tail"]["end"] <= table["offset"],
          "verify --json: the certificate table and the archive in front of it: %r" % table)

    check_only = sign[:1] + ["--check-only", "--ca", cert, "--chunkpack", args.chunkpack] + runner
    r = subprocess.run(check_only + [signed], capture_output=True, text=True)
    check(r.returncode == 0, "--check-only accepts the signed file: " + r.stderr)
    # Changed after signing: a byte of the payload (both checks object) and
    # a byte of the program image (only the signature check can see it).
    payload_at = data.index(b"payload")
    for what, at in (("payload", payload_at), ("program image", 0x200)):
        changed = bytearray(data)
        changed[at] ^= 0x20
        path = os.path.join(tmp, "changed.exe")
        write(path, bytes(changed))
        r = subprocess.run(check_only + [path], capture_output=True, text=True)
        check(r.returncode == 1 and "does not verify" in r.stderr,
              "a file changed after signing (%s) is reported: %d %s" % (what, r.returncode, r.stderr.strip()))
    r = subprocess.run(sign + [pe_installer], capture_output=True, text=True)
    check(r.returncode == 2, "sign-installer without SIGNED is a usage error")

    if not tool.prefix:
        # A checkout with only a Windows build: no chunkpack on PATH, only
        # the host chunkpack that the Windows build makes. sign-installer
        # finds it without being told.
        checkout = os.path.join(tmp, "checkout")
        os.makedirs(os.path.join(checkout, "scripts"))
        os.makedirs(os.path.join(checkout, "build", "windows", "host-tools", "bin"))
        shutil.copy(os.path.join(ROOT, "scripts", "sign-installer"), os.path.join(checkout, "scripts"))
        os.symlink(os.path.abspath(args.chunkpack),
                   os.path.join(checkout, "build", "windows", "host-tools", "bin", "chunkpack"))
        env = dict(os.environ, PATH="/usr/bin:/bin")
        r = subprocess.run([os.path.join(checkout, "scripts", "sign-installer"), "--check-only", "--ca", cert, signed],
                           capture_output=True, text=True, env=env)
        check(r.returncode == 0 and "archive is whole" in r.stdout,
              "sign-installer finds the Windows build's host chunkpack: %d %s" % (r.returncode, r.stderr.strip()))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--chunkpack", required=True)
    ap.add_argument("--stub", required=True, help='a PE image to sign, or "build" to compile a tiny one')
    ap.add_argument("--mingw-gcc", default="x86_64-w64-mingw32-gcc")
    ap.add_argument("--run-prefix", default="")
    args = ap.parse_args()
    tool = Tool(args)
    tmp = tempfile.mkdtemp(prefix="tw-pipeline-")
    try:
        print("== manifest and reproducibility")
        installer = test_manifest(tool, os.path.join(tmp, "manifest"))
        if os.path.exists(installer):
            print("== JSON")
            test_json(tool, os.path.join(tmp, "manifest"), installer)
        print("== what the installer starts")
        test_launch_findings(tool, os.path.join(tmp, "launch"))
        print("== signing")
        os.mkdir(os.path.join(tmp, "signing"))
        test_signing(tool, os.path.join(tmp, "signing"), installer, args)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
