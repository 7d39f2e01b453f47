"""The resources of a Windows program (PE file), read without any tool of
the platform: what Explorer, SmartScreen and virus scanners read from the
file. resources(data) maps (type, name, language) to the resource's bytes;
version_info(data) gives the fixed version numbers and the string table;
manifest(data) the application manifest's text or None."""
import struct

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24


class NotAProgram(ValueError):
    pass


def _sections(data):
    if data[:2] != b"MZ":
        raise NotAProgram("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise NotAProgram("no PE signature")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    sections = [struct.unpack_from("<8sIIII", data, table + 40 * i) for i in range(count)]
    return resource_rva, resource_size, [(rva, max(vsize, raw_size), raw) for _, vsize, rva, raw_size, raw in sections]


def _offset(sections, rva):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    raise NotAProgram("address 0x%x lies in no section" % rva)


def resources(data):
    """{(type, name, language): bytes}; names given as strings stay strings."""
    root_rva, root_size, sections = _sections(data)
    if not root_rva:
        return {}
    base = _offset(sections, root_rva)

    def entries(at):
        named, numbered = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            if name & 0x80000000:
                length = struct.unpack_from("<H", data, base + (name & 0x7FFFFFFF))[0]
                start = base + (name & 0x7FFFFFFF) + 2
                name = data[start:start + 2 * length].decode("utf-16-le")
            yield name, target

    found = {}
    for kind, kinds in entries(0):
        for name, names in entries(kinds & 0x7FFFFFFF):
            for language, leaf in entries(names & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = _offset(sections, rva)
                found[(kind, name, language)] = data[start:start + size]
    return found


def _of_type(data, kind):
    return [value for (k, _, _), value in sorted(resources(data).items(), key=lambda i: str(i[0])) if k == kind]


def _node(block, at):
    """One node of a version resource: (key, value, children, end)."""
    length, value_length, text = struct.unpack_from("<HHH", block, at)
    end = at + length
    key_end = at + 6
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    if text:
        value = block[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
        value_end = value_at + 2 * value_length
    else:
        value = block[value_at:value_at + value_length]
        value_end = value_at + value_length
    children = []
    child = (value_end + 3) & ~3
    while child < end:
        node = _node(block, child)
        children.append(node)
        child = (node[3] + 3) & ~3
    return key, value, children, end


def version_info(data):
    """{"FileVersion": (a, b, c, d), "ProductVersion": (...), "strings": {name: text}} or None."""
    blocks = _of_type(data, RT_VERSION)
    if not blocks:
        return None
    key, fixed, children, _ = _node(blocks[0], 0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed, 0)[0] != 0xFEEF04BD:
        raise NotAProgram("the version resource is damaged")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, values, _ in tables:
                strings.update({name: value for name, value, _, _ in values})
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)  # noqa: E731
    return {"FileVersion": split(file_ms, file_ls), "ProductVersion": split(product_ms, product_ls),
            "strings": strings}


def icon_sizes(data):
    """The pixel sizes of the program's first icon group, e.g. [16, 32, 48]."""
    groups = _of_type(data, RT_GROUP_ICON)
    if not groups:
        return []
    group = groups[0]
    count = struct.unpack_from("<H", group, 4)[0]
    images = {name for (kind, name, _) in resources(data) if kind == RT_ICON}
    sizes = []
    for i in range(count):
        width, _, _, _, _, _, _, image = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        if image in images:
            sizes.append(width or 256)
    return sizes


def manifest(data):
    found = _of_type(data, RT_MANIFEST)
    return found[0].decode("utf-8") if found else None
