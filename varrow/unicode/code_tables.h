#pragma once
// The generated code-page tables of the POSIX converter (internal to the
// module): the table-driven pages, and the data of the pages that are
// converted by code of their own on top of them.

#include <cstddef>
#include <cstdint>

namespace varrow::unicode::platform {

// A byte or pair without a character.
constexpr char16_t no_character = 0xFFFF;

struct table_page {
    std::int32_t codepage;
    int max_char_size;             // 1 or 2
    const char16_t* single;        // 256 entries, no_character for none
    const std::uint8_t* lead_slot; // 256 entries: 0, or 1 + row of `pairs`
    const char16_t* pairs;         // 256 entries per lead byte
    const std::uint32_t* reverse;  // sorted (unit << 16) | bytes
    std::size_t reverse_count;
};

// The page's table, or nullptr for a page without one.
const table_page* find_table(std::int32_t codepage);

// What `code` reads as: a single byte (up to 0xFF) or a pair (lead << 8 |
// trail); no_character when it reads as nothing (a lead byte alone included).
char16_t table_read(const table_page& page, unsigned code);

// The bytes the page writes for `unit` (a single byte, or lead << 8 | trail),
// or -1 when it has none.
long table_write(const table_page& page, char16_t unit);

// 54936 (GB18030) on top of 936: the pairs that read differently, and the
// runs of basic-plane units that take four bytes.
struct gb18030_tables {
    const std::uint32_t* pairs;       // sorted (pair << 16) | unit
    const std::uint32_t* pair_units;  // the same as (unit << 16) | pair
    std::size_t pair_count;
    const std::uint32_t* run_units;   // first unit of each run, then 0x10000
    const std::uint32_t* run_indexes; // four-byte index of each run's first unit
    std::size_t run_count;            // runs, not counting the closing entry
};
const gb18030_tables& gb18030_data();

// 50221 (ISO-2022-JP): the 932 pair below lead byte F0 that reads as `unit`
// where 932 itself writes it from F0 up, or -1.
long iso2022jp_alternate(char16_t unit);

// In a sorted table of (key << 16) | value: the value stored for `key`, or -1.
long packed_find(const std::uint32_t* begin, const std::uint32_t* end, unsigned key);

}  // namespace varrow::unicode::platform
