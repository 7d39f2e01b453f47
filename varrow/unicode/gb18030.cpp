// GB18030 (54936) on top of the 936 tables. The pairs are those of 936 but
// for a few that read differently; the basic-plane units without a single
// byte or pair take four bytes numbered in unit order, run by run; the other
// planes take four bytes from 90 30 81 30 on, in unit order.
//
// Invalid input: a lead byte that starts no pair and no four-byte sequence
// reads as U+FFFD and the bytes after it are read again; a well-formed
// four-byte sequence without a character reads as one U+FFFD.
#include <algorithm>
#include <cstdint>

#include "varrow/unicode/code_tables.h"
#include "varrow/unicode/restricted_pages.h"

namespace varrow::unicode::platform {

namespace {

constexpr char16_t replacement = 0xFFFD;
constexpr std::uint32_t basic_end = 39420;      // four-byte indexes of the basic plane
constexpr std::uint32_t planes_start = 189000;  // index of 90 30 81 30, U+10000
constexpr std::uint32_t planes_end = planes_start + 0x100000;

const table_page& gbk() {
    static const table_page* page = find_table(936);
    return *page;
}

bool is_pair_trail(unsigned byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }
bool is_digit(unsigned byte) { return byte >= 0x30 && byte <= 0x39; }
bool is_lead(unsigned byte) { return byte >= 0x81 && byte <= 0xFE; }

char16_t read_pair(unsigned pair) {
    const gb18030_tables& gb = gb18030_data();
    const long unit = packed_find(gb.pairs, gb.pairs + gb.pair_count, pair);
    return unit >= 0 ? static_cast<char16_t>(unit) : table_read(gbk(), pair);
}

// The basic-plane unit of a four-byte index below basic_end.
char16_t basic_unit(std::uint32_t index) {
    const gb18030_tables& gb = gb18030_data();
    const std::uint32_t* run =
        std::upper_bound(gb.run_indexes, gb.run_indexes + gb.run_count, index) - 1;
    return static_cast<char16_t>(gb.run_units[run - gb.run_indexes] + (index - *run));
}

// The four-byte index of a basic-plane unit that has no single byte or pair.
std::uint32_t basic_index(char16_t unit) {
    const gb18030_tables& gb = gb18030_data();
    const std::uint32_t* run =
        std::upper_bound(gb.run_units, gb.run_units + gb.run_count, std::uint32_t{unit}) - 1;
    return gb.run_indexes[run - gb.run_units] + (unit - *run);
}

void append_four(std::string& bytes, std::uint32_t index) {
    char four[4];
    for (int i = 3; i >= 0; --i) {
        const std::uint32_t radix = (i == 1 || i == 3) ? 10 : 126;
        const std::uint32_t base = radix == 10 ? 0x30 : 0x81;
        four[i] = static_cast<char>(base + index % radix);
        index /= radix;
    }
    bytes.append(four, 4);
}

// The single byte or pair of a basic-plane unit, or -1 if it takes four.
long short_code(char16_t unit) {
    if (unit < 0x80) return unit;
    const gb18030_tables& gb = gb18030_data();
    const long pair = packed_find(gb.pair_units, gb.pair_units + gb.pair_count, unit);
    if (pair >= 0) return pair;
    const long code = table_write(gbk(), unit);
    // 936's byte 80 (the euro sign) and the pairs that read differently here
    // are not this page's bytes for the unit.
    if (code <= 0xFF || read_pair(static_cast<unsigned>(code)) != unit) return -1;
    return code;
}

}  // namespace

std::u16string gb18030_to_wide(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    const auto at = [&bytes](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned first = at(i);
        if (first < 0x80) {
            text.push_back(static_cast<char16_t>(first));
        } else if (!is_lead(first)) {
            text.push_back(replacement);
        } else if (i + 1 < bytes.size() && is_pair_trail(at(i + 1))) {
            text.push_back(read_pair(first << 8 | at(i + 1)));
            ++i;
        } else if (i + 3 < bytes.size() && is_digit(at(i + 1)) && is_lead(at(i + 2)) &&
                   is_digit(at(i + 3))) {
            const std::uint32_t index =
                (((first - 0x81) * 10 + (at(i + 1) - 0x30)) * 126 + (at(i + 2) - 0x81)) * 10 +
                (at(i + 3) - 0x30);
            i += 3;
            if (index < basic_end) {
                text.push_back(basic_unit(index));
            } else if (index >= planes_start && index < planes_end) {
                const std::uint32_t offset = index - planes_start;
                text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
            } else {
                text.push_back(replacement);
            }
        } else {
            text.push_back(replacement);
        }
    }
    return text;
}

std::string gb18030_to_multibyte(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            const std::uint32_t offset =
                (static_cast<std::uint32_t>(unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            append_four(bytes, planes_start + offset);
            ++i;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = replacement;
        const long code = short_code(unit);
        if (code < 0) {
            append_four(bytes, basic_index(unit));
        } else {
            if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
            bytes.push_back(static_cast<char>(code & 0xFF));
        }
    }
    return bytes;
}

}  // namespace varrow::unicode::platform
