#!/usr/bin/python3
"""Checks GB18030 (54936), ISO-2022-JP (50221) and HZ (52936) of the
converter against Python's codecs: every byte sequence that stands for a
character (every pair, every four-byte code of the basic plane, a sample of
the other planes) and every code unit of the basic plane.

Where Windows differs from the public definitions the codecs follow, the
check holds the converter to Windows, and says how many cases took that
path:
- 54936 is GB18030 with the mappings of its 2000 edition, as the "gb18030"
  codec has them; an unpaired surrogate is written as U+FFFD.
- 50221 reads and writes JIS X 0208 through the table of 932 (Microsoft's,
  the codec "cp932"): six characters map differently from JIS, NEC row 13
  and the NEC-selected IBM kanji (rows 0x79..0x7C) are added, ESC ( J reads
  as ASCII, and nothing is written in JIS X 0212 or JIS-Roman, which
  "iso2022_jp_ext" uses.
- 52936 reads the GB2312 rows through the table of 936 (codec "gbk"),
  whose user-defined rows Windows reads as private-use units.
Characters without bytes are written as "?", invalid input reads as U+FFFD.

usage: restricted_crosscheck.py [RUN PREFIX...] RESTRICTED_CONVERT_TOOL
"""

import codecs
import subprocess
import sys

COMMAND = sys.argv[1:]
REPLACEMENT = "FFFD"
SKIPPED = 77  # the test's SKIP_RETURN_CODE
failures = []


def convert(requests):
    """Answers of the tool: one string per (op, codepage, hex) request."""
    text = "".join(f"{op} {cp} {data}\n" for op, cp, data in requests)
    result = subprocess.run(COMMAND, input=text.encode("ascii"), capture_output=True, check=True)
    answers = result.stdout.decode("ascii").split()
    if len(answers) != len(requests):
        sys.exit(f"the tool gave {len(answers)} answers to {len(requests)} requests")
    return answers


def units_hex(text):
    data = text.encode("utf-16-be", "surrogatepass")
    return data.hex().upper()


def python(codec, data, errors="strict"):
    try:
        return units_hex(codecs.decode(data, codec, errors)) if isinstance(data, bytes) \
            else codecs.encode(data, codec, errors).hex().upper()
    except (UnicodeDecodeError, UnicodeEncodeError):
        return None


def expect(page, what, actual, expected):
    if actual != expected:
        failures.append(f"{page}: {what}: {actual} instead of {expected}")


def read_all(cp, sequences):
    return dict(zip(sequences, convert([("r", cp, s.hex().upper()) for s in sequences])))


def write_all(cp, texts):
    return dict(zip(texts, convert([("w", cp, units_hex(t)) for t in texts])))


BASIC = [chr(u) for u in range(1, 0x10000) if not 0xD800 <= u <= 0xDFFF]


def four_bytes(index):
    b4, index = index % 10, index // 10
    b3, index = index % 126, index // 126
    b2, b1 = index % 10, index // 10
    return bytes([0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4])


def check_gb18030():
    cp = 54936
    sequences = [bytes([b]) for b in range(0x100)]
    sequences += [bytes([lead, trail]) for lead in range(0x81, 0xFF)
                  for trail in range(0x40, 0xFF) if trail != 0x7F]
    sequences += [four_bytes(i) for i in range(39420)]
    sequences += [four_bytes(i) for i in range(189000, 189000 + 0x100000, 17)]
    # Well-formed four bytes without a character: one U+FFFD.
    sequences += [four_bytes(i) for i in (39420, 39421, 188999, 189000 + 0x100000, 1587599)]
    answers = read_all(cp, sequences)
    for data, answer in answers.items():
        expected = python("gb18030", data)
        expect(cp, f"read {data.hex()}", answer, expected if expected is not None else REPLACEMENT)
    texts = BASIC + [chr(u) for u in range(0x10000, 0x110000, 13)] + ["\U0010FFFF"]
    answers = write_all(cp, texts)
    for text, answer in answers.items():
        expect(cp, f"write {units_hex(text)}", answer, python("gb18030", text))
    # Unpaired surrogates are written as U+FFFD.
    lone = write_all(cp, ["\ud800", "a\udc00b", "\udbff"])
    fffd = python("gb18030", "\ufffd")
    for text, answer in lone.items():
        expect(cp, f"write {units_hex(text)}", answer,
               "".join(fffd if 0xD800 <= ord(c) <= 0xDFFF else python("gb18030", c) for c in text))
    print(f"{cp}: {len(sequences)} byte sequences, {len(texts) + len(lone)} texts; "
          "no differences from the gb18030 codec")


def sjis_of_jis(row, cell):
    lead = ((row + 1) >> 1) + (0x70 if row <= 0x5E else 0xB0)
    trail = cell + ((0x20 if cell >= 0x60 else 0x1F) if row & 1 else 0x7E)
    return bytes([lead, trail])


def read_50221(data):
    """What written bytes read as, reading the pairs by 932 (the tool writes
    only ESC ( B, ESC $ B and ESC ( I and the bytes of those sets)."""
    sets = {b"\x1b(B": "ascii", b"\x1b$B": "kanji", b"\x1b(I": "kana"}
    out, current, i = [], "ascii", 0
    while i < len(data):
        if data[i] == 0x1B:
            current = sets[data[i:i + 3]]
            i += 3
        elif current == "kana":
            out.append(chr(0xFF61 + data[i] - 0x21))
            i += 1
        elif current == "kanji":
            out.append(codecs.decode(sjis_of_jis(data[i], data[i + 1]), "cp932"))
            i += 2
        else:
            out.append(chr(data[i]))
            i += 1
    if current != "ascii":
        out.append("<not back in ASCII>")
    return "".join(out)


# Six characters where Microsoft's 932 differs from JIS X 0208.
MS_MAPPINGS = {"2141", "2142", "215D", "2171", "2172", "224C"}
JIS_ONLY = {"\u301c", "\u2016", "\u2212", "\u00a2", "\u00a3", "\u00ac"}


def check_iso2022jp():
    cp = 50221
    cells = [(r, c) for r in range(0x21, 0x7F) for c in range(0x21, 0x7F)]
    sequences = [b"\x1b$B" + bytes(rc) for rc in cells]
    sequences += [b"\x1b(I" + bytes([b]) for b in range(0x21, 0x7F)]
    sequences += [b"\x1b(J" + bytes([b]) for b in range(0x20, 0x7F)]
    sequences += [bytes([b]) for b in range(0x80)]
    answers = read_all(cp, sequences)
    windows_only = 0
    for data, answer in answers.items():
        reference = python("iso2022_jp_ext", data)
        if data.startswith(b"\x1b$B"):
            # Windows reads the pair as 932 reads its Shift_JIS form.
            by_932 = python("cp932", sjis_of_jis(data[3], data[4]))
            expect(cp, f"read {data.hex()}", answer, by_932 if by_932 is not None else REPLACEMENT)
            code = data[3:].hex().upper()
            if answer != (reference or REPLACEMENT):
                windows_only += 1
                if not (code in MS_MAPPINGS or data[3] in (0x2D, 0x79, 0x7A, 0x7B, 0x7C)):
                    failures.append(f"{cp}: read {data.hex()}: {answer}, not a 932 difference")
        elif data.startswith(b"\x1b(J"):
            expect(cp, f"read {data.hex()}", answer, units_hex(chr(data[3])))
        elif data[0] >= 0x80:
            expect(cp, f"read {data.hex()}", answer, REPLACEMENT)
        elif data == b"\x1b":
            # An escape that selects no set stays text.
            expect(cp, "read 1b", answer, "001B")
        else:
            expect(cp, f"read {data.hex()}", answer, reference or REPLACEMENT)
    answers = write_all(cp, BASIC)
    kinds = {"same": 0, "932": 0, "?": 0}
    for text, answer in answers.items():
        reference = python("iso2022_jp_ext", text)
        if answer == reference:
            kinds["same"] += 1
            continue
        # Windows writes neither JIS X 0212 nor JIS-Roman (ESC ( J).
        jis_x_0212 = reference is not None and ("1B242844" in reference or "1B284A" in reference)
        data = bytes.fromhex(answer)
        if answer == "3F":
            kinds["?"] += 1
            if not (reference is None or jis_x_0212 or text in JIS_ONLY):
                failures.append(f"{cp}: write {units_hex(text)}: ? instead of {reference}")
        elif reference is None or jis_x_0212 or units_hex(text) in {"FF5E", "2225", "FF0D", "FFE0", "FFE1", "FFE2"}:
            kinds["932"] += 1
            if read_50221(data) != text:
                failures.append(f"{cp}: write {units_hex(text)}: {answer} does not read back by 932")
        else:
            failures.append(f"{cp}: write {units_hex(text)}: {answer} instead of {reference}")
    print(f"{cp}: {len(sequences)} byte sequences, {windows_only} read as 932 reads them "
          f"where iso2022_jp_ext differs; {len(BASIC)} units: {kinds['same']} as iso2022_jp_ext, "
          f"{kinds['932']} by 932 where it has none or uses JIS X 0212, {kinds['?']} written as ?")


def check_hz():
    cp = 52936
    # Every pair of the GB2312 rows; a lead beyond them is in the unit tests.
    cells = [(r, c) for r in range(0x21, 0x78) for c in range(0x21, 0x7F)]
    sequences = [b"~{" + bytes(rc) + b"~}" for rc in cells]
    sequences += [bytes([b]) for b in range(0x80) if b != 0x7E] + [b"~~", b"a~\nb"]
    answers = read_all(cp, sequences)
    by_936 = private_use = 0
    for data, answer in answers.items():
        reference = python("hz", data)
        if not data.startswith(b"~{"):
            expect(cp, f"read {data.hex()}", answer, reference)
            continue
        gbk = python("gbk", bytes([data[2] | 0x80, data[3] | 0x80]))
        if gbk is None:
            # The user-defined rows of 936, which Windows reads as private use.
            if answer != REPLACEMENT:
                private_use += 1
                if not 0xE000 <= int(answer, 16) <= 0xF8FF:
                    failures.append(f"{cp}: read {data.hex()}: {answer}, not private use")
            continue
        expect(cp, f"read {data.hex()}", answer, gbk)
        if answer != reference:
            by_936 += 1
    answers = write_all(cp, BASIC)
    kinds = {"same": 0, "936": 0, "?": 0}
    private_written = {}
    for text, answer in answers.items():
        reference = python("hz", text)
        if answer == reference:
            kinds["same"] += 1
            continue
        gbk = python("gbk", text)
        in_rows = gbk is not None and len(gbk) == 4 and 0xA1 <= int(gbk[:2], 16) <= 0xF7 \
            and int(gbk[2:], 16) >= 0xA1
        if in_rows:
            kinds["936"] += 1
            pair = bytes([int(gbk[:2], 16) & 0x7F, int(gbk[2:], 16) & 0x7F])
            expect(cp, f"write {units_hex(text)}", answer, (b"~{" + pair + b"~}").hex().upper())
        elif answer == "3F":
            kinds["?"] += 1
        elif 0xE000 <= ord(text) <= 0xF8FF:
            kinds["936"] += 1
            private_written[text] = answer
        else:
            failures.append(f"{cp}: write {units_hex(text)}: {answer} instead of {reference}")
    # The private-use units of the user-defined rows read back.
    rereads = convert([("r", cp, answer) for answer in private_written.values()])
    for (text, answer), reread in zip(private_written.items(), rereads):
        expect(cp, f"write {units_hex(text)} ({answer}) reads back", reread, units_hex(text))
    print(f"{cp}: {len(sequences)} byte sequences, {by_936} read as 936 reads them where hz "
          f"differs, {private_use} user-defined pairs as private use; {len(BASIC)} units: "
          f"{kinds['same']} as hz, {kinds['936']} by 936 where hz differs, {kinds['?']} written as ?")


def main():
    if not COMMAND:
        sys.exit(__doc__)
    probe = convert([("r", cp, "41") for cp in (54936, 50221, 52936)])
    if "!unicode.invalid_codepage" in probe:
        # Wine 8 lacks these pages; the golden files mark them unsupported.
        print("SKIPPED: the platform lacks code pages 54936, 50221 or 52936 "
              f"(answers {probe}); nothing to compare")
        return SKIPPED
    check_gb18030()
    check_iso2022jp()
    check_hz()
    for failure in failures[:40]:
        print("FAIL", failure)
    if failures:
        print(f"{len(failures)} differences")
        return 1
    print("restricted pages agree with Python's codecs apart from the Windows mappings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
