"""The charsets a mail may name, and encoded words in headers.

Only the charsets of real mail are read. Python knows many more codecs,
some of which are no charsets at all ("hex", "zlib", "unicode-escape") or
decode in quadratic time ("punycode"): a name outside the list is an
unknown charset, whoever sent it.
"""
import binascii
import codecs
import functools
import re

_MAIL_CHARSETS = (
    "us-ascii", "ascii", "utf-8", "utf8", "utf-16", "utf-16le", "utf-16be", "utf-32", "utf-32le", "utf-32be",
    "utf-7",
    "iso-8859-1", "iso-8859-2", "iso-8859-3", "iso-8859-4", "iso-8859-5", "iso-8859-6", "iso-8859-7",
    "iso-8859-8", "iso-8859-8-i", "iso-8859-9", "iso-8859-10", "iso-8859-11", "iso-8859-13", "iso-8859-14",
    "iso-8859-15", "iso-8859-16", "latin1", "latin-1", "l1",
    "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255",
    "windows-1256", "windows-1257", "windows-1258", "cp1250", "cp1251", "cp1252", "cp1253", "cp1254",
    "cp1255", "cp1256", "cp1257", "cp1258",
    "koi8-r", "koi8-u", "ibm437", "cp437", "ibm850", "cp850", "ibm852", "cp852", "ibm866", "cp866",
    "macintosh", "mac-roman", "tis-620", "windows-874", "cp874",
    "shift_jis", "shift-jis", "sjis", "windows-31j", "cp932", "euc-jp", "iso-2022-jp",
    "gb2312", "gbk", "gb18030", "big5", "big5-hkscs", "hz-gb-2312",
    "euc-kr", "ks_c_5601-1987", "cp949", "iso-2022-kr",
)
# Names that Python spells otherwise.
_ALIASES = {"iso-8859-8-i": "iso-8859-8", "ks_c_5601-1987": "cp949", "windows-874": "cp874",
            "ibm437": "cp437", "windows-31j": "cp932", "ibm850": "cp850", "ibm852": "cp852", "ibm866": "cp866", "mac-roman": "mac_roman",
            "macintosh": "mac_roman", "hz-gb-2312": "hz", "l1": "latin-1"}
_CODECS = {name: codecs.lookup(_ALIASES.get(name, name)).name for name in _MAIL_CHARSETS}


@functools.lru_cache(maxsize=256)
def mail_codec(charset):
    """The Python codec of a mail charset name (any case, quoted or not, an
    RFC 2231 language suffix allowed), or None when it is none of them."""
    if not charset:
        return None
    name = charset.strip().strip('"').split("*", 1)[0].lower()
    return _CODECS.get(name)


# An encoded word (RFC 2047): =?charset?B-or-Q?text?=
_WORD = re.compile(r"=\?([^?\s]{1,64})\?([bBqQ])\?([^?\s]*)\?=")


def decode_words(text):
    """Header text with its encoded words decoded, in one pass over the text.
    A word in a charset outside the list, or whose bytes are damaged beyond
    reading, stays as written; blanks between two encoded words go."""
    if "=?" not in text:
        return text
    out, pos, after_word = [], 0, False
    for m in _WORD.finditer(text):
        between = text[pos:m.start()]
        decoded = _decode_word(m.group(1), m.group(2), m.group(3))
        if not (after_word and decoded is not None and not between.strip()):
            out.append(between)
        out.append(m.group() if decoded is None else decoded)
        after_word = decoded is not None
        pos = m.end()
    out.append(text[pos:])
    return "".join(out)


def _decode_word(charset, kind, payload):
    codec = mail_codec(charset)
    if codec is None:
        return None
    data = payload.encode("ascii", "replace")
    try:
        if kind in "bB":
            data = binascii.a2b_base64(data + b"=" * (-len(data) % 4), strict_mode=True)
        else:
            data = binascii.a2b_qp(data, header=True)
    except (binascii.Error, ValueError):
        return None
    return data.decode(codec, "replace")
