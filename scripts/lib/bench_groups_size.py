"""The file sizes of scripts/bench (group "size"): the shipped programs of
the i686 product build against their limits."""

STUB_LIMITS_KIB = (("Reader.exe", 300), ("post.exe", 400))


def stub_size_figures(table, build):
    """The shipped files of the product build: every download carries both."""
    for name, limit in STUB_LIMITS_KIB:
        exe = build / "bin" / name
        if not exe.exists():
            table.miss("size of %s" % name, "%s was not built" % exe)
            continue
        # Whole bytes: size < limit KiB + 1 byte means at most `limit` KiB.
        table.add("size", "%s file size (i686 product)" % name, "Windows", exe.stat().st_size / 1024, "KiB",
                  goal_text="<= %d KiB" % limit, limit=limit + 1 / 1024,
                  note="stripped; debug information in %s.debug" % name)
