#!/usr/bin/env python3
"""Another team's product built on this checkout, as README.md tells them:
the CMake project in product/ (its own setup program, manifest, icon, names,
a data file and a file name in code page 1252) is copied into a temporary
folder, configured for Windows with this checkout added by add_subdirectory,
and its installer built in two build folders. Checked:

- only what the installer needs is built: no tests, no example product;
- the two installers are byte-identical, and chunkpack verify accepts them;
- the programs are theirs: version information, icon and manifest (read
  back from the files by a PE reader), the lock, the registry key, the
  invalid-archive text and the two letters of the working folder and of the
  report subject; nothing in them names Tarnwick;
- the installer runs under Wine: the setup program gets the archive's files
  (the 1252 name spelled right), a working folder named AW<number>, the
  language option from Acme's registry key, and the folder goes afterwards.

The i686 product under 32-bit Wine; the x86_64 build under 64-bit Wine on a
kernel that cannot run 32-bit programs, said plainly.

Usage: outside_project_test.py SOURCE_DIR WORK_DIR
"""
import glob
import os
import random
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import pe_resources  # noqa: E402
from checklist import check, exit_status  # noqa: E402

SETTINGS = {
    "product": "Acme Widget", "company": "Acme Tools Ltd", "version": (4, 2, 7, 0),
    "lock": b"Acme.Widget.Setup", "key": b"Acme\\Widget", "prefix": "AW",
}
PRICE_LIST = "Preisliste für Händler.txt"


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, **kwargs)


def own_icon(source):
    """Our icon with its colours turned round: another valid icon."""
    with open(os.path.join(source, "resources", "tarnwick.ico"), "rb") as f:
        data = bytearray(f.read())
    count = int.from_bytes(data[4:6], "little")
    for i in range(count):
        entry = 6 + 16 * i
        size = int.from_bytes(data[entry + 8:entry + 12], "little")
        offset = int.from_bytes(data[entry + 12:entry + 16], "little")
        width = data[entry] or 256
        pixels = offset + 40
        for p in range(pixels, pixels + width * width * 4, 4):
            data[p:p + 3] = bytes(255 - b for b in data[p:p + 3])
        assert pixels + width * width * 4 <= offset + size
    return bytes(data)


def icon_images(ico):
    count = int.from_bytes(ico[4:6], "little")
    images = []
    for i in range(count):
        entry = 6 + 16 * i
        size = int.from_bytes(ico[entry + 8:entry + 12], "little")
        offset = int.from_bytes(ico[entry + 12:entry + 16], "little")
        images.append(ico[offset:offset + size])
    return images


def make_product(source, folder):
    shutil.copytree(os.path.join(HERE, "product"), folder)
    os.makedirs(os.path.join(folder, "data"))
    with open(os.path.join(folder, "data", PRICE_LIST), "wb") as f:
        f.write("Preisliste für Händler\r\n".encode("cp1252"))
    # Random bytes, the same in every run.
    with open(os.path.join(folder, "data", "widget.dat"), "wb") as f:
        f.write(random.Random(23).randbytes(3 * 1024 * 1024 + 17))
    with open(os.path.join(folder, "widget.ico"), "wb") as f:
        f.write(own_icon(source))


def build(source, product, folder, arch, extra=()):
    # A ccache whose base_dir holds this checkout but not the build folders
    # would write the checkout's paths relative to each build folder into
    # the debug information; the installers are compared without that.
    env = dict(os.environ, CCACHE_BASEDIR="")
    r = run(["cmake", "-S", product, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/toolchain-%s-mingw.cmake" % (source, arch),
             "-DTARNWICK_SOURCE_DIR=" + source] + list(extra), env=env)
    if r.returncode != 0:
        raise RuntimeError("configuring %s failed:\n%s%s" % (folder, r.stdout[-3000:], r.stderr[-3000:]))
    r = run(["cmake", "--build", folder, "--target", "widget_installer", "-j2"], env=env)
    if r.returncode != 0:
        raise RuntimeError("building %s failed:\n%s%s" % (folder, r.stdout[-4000:], r.stderr[-3000:]))
    return r.stdout


def check_programs(reader, post, icon):
    """The programs carry the product's names and look, and none of ours."""
    for name, data, description, file_name in (("Reader", reader, "Acme Widget Setup", "Reader.exe"),
                                                ("post", post, "Acme Widget error report", "post.exe")):
        info = pe_resources.version_info(data)
        if check(info is not None, "%s has version information" % name):
            strings = info["strings"]
            check(info["FileVersion"] == SETTINGS["version"] and info["ProductVersion"] == SETTINGS["version"],
                  "%s: version numbers %r" % (name, info))
            check((strings.get("ProductName"), strings.get("CompanyName"), strings.get("FileDescription"),
                   strings.get("FileVersion"), strings.get("OriginalFilename"))
                  == (SETTINGS["product"], SETTINGS["company"], description, "4.2.7", file_name),
                  "%s: version strings %r" % (name, strings))
        resources = pe_resources.resources(data)
        images = sorted(v for (kind, _, _), v in resources.items() if kind == pe_resources.RT_ICON)
        check(pe_resources.icon_sizes(data) == [16, 32, 48] and images == sorted(icon_images(icon)),
              "%s carries the product's icon" % name)
        check(all(text not in data for text in (b"Tarnwick", "Tarnwick".encode("utf-16-le"), b"tarnwick.example")),
              "%s names nothing of Tarnwick" % name)
    manifest = pe_resources.manifest(reader) or ""
    check('name="AcmeWidget.Installer.Reader" version="4.2.7.0"' in manifest
          and "<description>Acme Widget Setup</description>" in manifest
          and 'requestedExecutionLevel level="asInvoker"' in manifest
          and manifest.count("<supportedOS Id=") == 4, "Reader's manifest: its identity, asInvoker, Windows 7 to 11")
    check(pe_resources.manifest(post) is None, "post has no manifest, as before")
    check(SETTINGS["lock"] + b"\0" in reader, "Reader's lock is Acme.Widget.Setup")
    check(SETTINGS["key"] + b"\0" in reader, "Reader reads the language from Software\\Acme\\Widget")
    check(b"Please download the whole Acme Widget program from https://widget.acme.example/" in reader,
          "the invalid-archive text names the product and its site")
    check(b"AW%i\0" in reader, "the working folder is AW<number>")
    check(b"AW:%i\0" in post and b"AW:NUL\0" in post, "the report subject starts with AW:")


def run_under_wine(source, folder, wine_arch, installer, work):
    prefix = os.path.join(folder, "wineprefix")
    wine = [os.path.join(source, "scripts", "wine-run"), wine_arch, prefix]
    # Wine spells Unix paths in UTF-8 and takes code page 1252 as the ANSI one.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    r = run(wine + ["reg", "add", "HKCU\\Software\\Acme\\Widget", "/v", "Language", "/t", "REG_SZ", "/d", "DE",
                    "/f"], env=env, timeout=300)
    check(r.returncode == 0, "the language is stored under Acme's key: " + r.stderr[-300:])
    result = os.path.join(work, "setup-result.txt")
    r = run(wine + [installer, "Z:" + result.replace("/", "\\")], env=env, timeout=300)
    check(r.returncode == 0, "the installer ends with 0: %d %s" % (r.returncode, r.stderr[-500:]))
    if not check(os.path.exists(result), "the setup program ran"):
        return
    with open(result, "rb") as f:
        lines = [line.split(b"\t") for line in f.read().split(b"\n") if line]
    fields = {line[0]: line[1:] for line in lines if line[0] != b"file"}
    files = {line[1]: int(line[2]) for line in lines if line[0] == b"file"}
    working = fields[b"cwd"][0]
    check(re.search(rb"\\AW\d+$", working) is not None and fields[b"source"][0] == working,
          "the working folder is named AW<number>: %r" % working)
    check(fields[b"command_line"][0].startswith(b"/L1031 "),
          "the setup got the language option from Acme's key: %r" % fields[b"command_line"])
    price_list = os.path.join(work, "product", "data", PRICE_LIST)
    check(files == {b"widget-setup.exe": files.get(b"widget-setup.exe"), b"report.exe": files.get(b"report.exe"),
                    PRICE_LIST.encode("cp1252"): os.path.getsize(price_list),
                    b"widget.dat": 3 * 1024 * 1024 + 17},
          "the archive's files, the code page 1252 name spelled right: %r" % files)
    left = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Temp", "AW*")) + \
        glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp", "AW*"))
    check(left == [], "the working folder is removed: %r" % left)


def main():
    source, work = sys.argv[1:3]
    if run(["/lib/ld-linux.so.2", "--version"]).returncode == 0:
        arch, wine_arch = "i686", "win32"
    else:
        arch, wine_arch = "x86_64", "win64"
        print("NOTE: this kernel cannot execute 32-bit programs, so 32-bit Wine cannot run here;")
        print("NOTE: the product is built for x86_64 and run under 64-bit Wine instead of i686.")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    product = os.path.join(work, "product")
    make_product(source, product)
    one, two = os.path.join(work, "one"), os.path.join(work, "other", "two")
    print("== building Acme Widget's installer in", one, "and", two)
    build(source, product, one, arch)
    # The second build packs with the first one's chunkpack, given the way a
    # team with a prebuilt chunkpack gives it; it builds no host tools.
    chunkpack = os.path.join(one, "host-tools", "bin", "chunkpack")
    build(source, product, two, arch, ["-DTARNWICK_CHUNKPACK=" + chunkpack])
    check(not os.path.exists(os.path.join(two, "host-tools")), "TARNWICK_CHUNKPACK is used instead of building one")
    installer_one, installer_two = (os.path.join(b, "WidgetSetup.exe") for b in (one, two))
    with open(installer_one, "rb") as f:
        a = f.read()
    with open(installer_two, "rb") as f:
        b = f.read()
    check(a == b, "two build folders give the same installer")
    check(not glob.glob(os.path.join(one, "bin", "Tarnwick-Setup*")) and not glob.glob(os.path.join(one, "bin", "*test*")),
          "none of this project's tests or example product is built: %r" % os.listdir(os.path.join(one, "bin")))

    r = run([chunkpack, "verify", installer_one])
    check(r.returncode == 0 and "archive is whole" in r.stdout, "chunkpack verify: " + r.stdout + r.stderr)

    with open(os.path.join(one, "bin", "Reader.exe"), "rb") as f:
        reader = f.read()
    with open(os.path.join(one, "bin", "post.exe"), "rb") as f:
        post = f.read()
    with open(os.path.join(product, "widget.ico"), "rb") as f:
        icon = f.read()
    check(a.startswith(reader), "the installer starts with the built Reader.exe")
    check_programs(reader, post, icon)

    print("== running the installer under Wine (%s)" % wine_arch)
    run_under_wine(source, one, wine_arch, installer_one, work)
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
