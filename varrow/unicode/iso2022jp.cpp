// ISO-2022-JP (50221) on top of the 932 tables: JIS X 0208 rows and cells
// 0x21..0x7E stand for the Shift_JIS pair that 932 reads, which brings in
// the Windows extensions of 932 (NEC row 13, the NEC-selected IBM kanji).
//
// Reading starts in ASCII. ESC ( B and ESC ( J select ASCII, ESC $ @ and
// ESC $ B the two-byte set, ESC ( I half-width katakana; any other escape
// is kept as text. Controls and the space read as themselves in every set.
// A byte above 0x7F, a byte outside the current set and a pair without a
// character read as U+FFFD; the byte after a broken pair is read again.
//
// Writing switches sets only where needed and ends in ASCII; a character
// without a JIS code (nor a half-width katakana) is written as "?".
#include <cstdint>

#include "varrow/unicode/code_tables.h"
#include "varrow/unicode/restricted_pages.h"

namespace varrow::unicode::platform {

namespace {

constexpr char16_t replacement = 0xFFFD;

enum class jis_set { ascii, kanji, katakana };

const table_page& sjis() {
    static const table_page* page = find_table(932);
    return *page;
}

bool is_graphic(unsigned byte) { return byte >= 0x21 && byte <= 0x7E; }

unsigned jis_to_sjis(unsigned row, unsigned cell) {
    const unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    const unsigned trail = cell + ((row & 1) != 0 ? (cell >= 0x60 ? 0x20 : 0x1F) : 0x7E);
    return lead << 8 | trail;
}

// The JIS row and cell (row << 8 | cell) of a Shift_JIS pair below lead F0,
// or -1 for one outside the 94 x 94 set.
long sjis_to_jis(unsigned pair) {
    const unsigned lead = pair >> 8;
    unsigned trail = pair & 0xFF;
    if (lead < 0x81 || (lead > 0x9F && lead < 0xE0) || lead > 0xEF) return -1;
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return -1;
    unsigned row = (lead - (lead <= 0x9F ? 0x70 : 0xB0)) * 2 - 1;
    if (trail >= 0x9F) {
        ++row;
        trail -= 0x7E;
    } else {
        trail -= trail >= 0x80 ? 0x20 : 0x1F;
    }
    return static_cast<long>(row << 8 | trail);
}

// Whether `bytes[i]` starts an escape sequence of three bytes that selects
// a set, stored in `set`.
bool read_escape(const std::string& bytes, std::size_t i, jis_set& set) {
    if (i + 2 >= bytes.size()) return false;
    const char first = bytes[i + 1];
    const char second = bytes[i + 2];
    if (first == '(' && (second == 'B' || second == 'J')) set = jis_set::ascii;
    else if (first == '(' && second == 'I') set = jis_set::katakana;
    else if (first == '$' && (second == '@' || second == 'B')) set = jis_set::kanji;
    else return false;
    return true;
}

void select(std::string& bytes, jis_set& current, jis_set wanted) {
    if (current == wanted) return;
    bytes += wanted == jis_set::ascii ? "\x1B(B" : wanted == jis_set::kanji ? "\x1B$B" : "\x1B(I";
    current = wanted;
}

}  // namespace

std::u16string iso2022jp_to_wide(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    jis_set set = jis_set::ascii;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1B && read_escape(bytes, i, set)) {
            i += 2;
        } else if (byte >= 0x80) {
            text.push_back(replacement);
        } else if (!is_graphic(byte) || set == jis_set::ascii) {
            text.push_back(byte);
        } else if (set == jis_set::katakana) {
            text.push_back(byte <= 0x5F ? static_cast<char16_t>(0xFF61 + byte - 0x21) : replacement);
        } else if (i + 1 < bytes.size() && is_graphic(static_cast<unsigned char>(bytes[i + 1]))) {
            const char16_t unit =
                table_read(sjis(), jis_to_sjis(byte, static_cast<unsigned char>(bytes[++i])));
            text.push_back(unit == no_character ? replacement : unit);
        } else {
            text.push_back(replacement);
        }
    }
    return text;
}

std::string iso2022jp_to_multibyte(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    jis_set set = jis_set::ascii;
    for (const char16_t unit : text) {
        if (unit < 0x80) {
            select(bytes, set, jis_set::ascii);
            bytes.push_back(static_cast<char>(unit));
            continue;
        }
        long code = table_write(sjis(), unit);
        if (code >= 0xA1 && code <= 0xDF) {
            select(bytes, set, jis_set::katakana);
            bytes.push_back(static_cast<char>(code - 0x80));
            continue;
        }
        if (code >= 0xF000) code = iso2022jp_alternate(unit);
        const long jis = code > 0xFF ? sjis_to_jis(static_cast<unsigned>(code)) : -1;
        if (jis < 0) {
            select(bytes, set, jis_set::ascii);
            bytes.push_back('?');
            continue;
        }
        select(bytes, set, jis_set::kanji);
        bytes.push_back(static_cast<char>(jis >> 8));
        bytes.push_back(static_cast<char>(jis & 0xFF));
    }
    select(bytes, set, jis_set::ascii);
    return bytes;
}

}  // namespace varrow::unicode::platform
