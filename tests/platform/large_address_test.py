"""The Windows programs that ship (and their test builds) are
large-address-aware: their PE header's characteristics carry
IMAGE_FILE_LARGE_ADDRESS_AWARE, so that a 32-bit program may use up to
4 GiB of address space on 64-bit Windows instead of 2 GiB.

Usage: large_address_test.py PROGRAM... [-- unittest args]
"""
import struct
import sys
import tempfile
import unittest

IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020
MACHINES = {0x014C: "i386", 0x8664: "x86-64"}

PROGRAMS = []


def pe_characteristics(path):
    """The machine and the characteristics of a PE file's COFF header."""
    with open(path, "rb") as f:
        data = f.read(4096)
    if data[:2] != b"MZ":
        raise ValueError("%s: no MZ header" % path)
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise ValueError("%s: no PE signature" % path)
    machine, = struct.unpack_from("<H", data, pe_offset + 4)
    characteristics, = struct.unpack_from("<H", data, pe_offset + 4 + 18)
    return machine, characteristics


class LargeAddressAware(unittest.TestCase):
    def test_every_program_is_large_address_aware(self):
        self.assertTrue(PROGRAMS)
        for path in PROGRAMS:
            with self.subTest(program=path):
                machine, characteristics = pe_characteristics(path)
                self.assertIn(machine, MACHINES)
                self.assertTrue(characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE,
                                "%s (%s): characteristics 0x%04x" % (path, MACHINES[machine], characteristics))

    def test_the_reader_tells_a_program_without_the_flag(self):
        # A PE header built here, once with and once without the flag.
        header = bytearray(512)
        header[:2] = b"MZ"
        struct.pack_into("<I", header, 0x3C, 0x80)
        header[0x80:0x84] = b"PE\0\0"
        struct.pack_into("<HH", header, 0x84, 0x014C, 3)
        for flags in (0x0102, 0x0122):
            struct.pack_into("<H", header, 0x84 + 18, flags)
            with tempfile.NamedTemporaryFile() as f:
                f.write(header)
                f.flush()
                self.assertEqual(pe_characteristics(f.name), (0x014C, flags))


if __name__ == "__main__":
    args = sys.argv[1:]
    split = args.index("--") if "--" in args else len(args)
    PROGRAMS = args[:split]
    unittest.main(argv=[sys.argv[0]] + args[split + 1:], verbosity=2)
