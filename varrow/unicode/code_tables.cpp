// The generated tables and the lookups into them.
#include "varrow/unicode/code_tables.h"

#include <algorithm>
#include <iterator>

namespace varrow::unicode::platform {

namespace {

#include "varrow/unicode/tables/codepages.inc"

}  // namespace

// Binary search that assumes table_pages is sorted by ascending codepage; an unknown codepage
// yields nullptr.
const table_page* find_table(std::int32_t codepage) {
    const auto end = std::end(table_pages);
    const auto found = std::lower_bound(std::begin(table_pages), end, codepage,
        [](const table_page& page, std::int32_t cp) { return page.codepage < cp; });
    return found != end && found->codepage == codepage ? &*found : nullptr;
}

char16_t table_read(const table_page& page, unsigned code) {
    if (code > 0xFFFF) return no_character;
    const unsigned first = code > 0xFF ? code >> 8 : code;
    // For a pair the lead byte picks the slot. A single byte that is itself a lead (nonzero slot)
    // reads as no_character. A page without lead_slot gives slot 0 everywhere, so it reads no
    // pairs.
    const std::uint8_t slot = page.lead_slot != nullptr ? page.lead_slot[first] : 0;
    if (code <= 0xFF) return slot == 0 ? page.single[code] : no_character;
    if (slot == 0) return no_character;
    // Example: code 0x8140 with slot 3 reads pairs[2 * 256 + 0x40].
    return page.pairs[(static_cast<std::size_t>(slot) - 1) * 256 + (code & 0xFF)];
}

long packed_find(const std::uint32_t* begin, const std::uint32_t* end, unsigned key) {
    // key << 16 sorts at or before every entry holding that key, so lower_bound lands on the first
    // such entry.
    const std::uint32_t* found = std::lower_bound(begin, end, static_cast<std::uint32_t>(key) << 16);
    if (found == end || (*found >> 16) != key) return -1;
    return static_cast<long>(*found & 0xFFFF);
}

long table_write(const table_page& page, char16_t unit) {
    return packed_find(page.reverse, page.reverse + page.reverse_count, unit);
}

const gb18030_tables& gb18030_data() {
    static_assert(std::size(gb18030_pairs) == std::size(gb18030_pair_units));
    static_assert(std::size(gb18030_run_units) == std::size(gb18030_run_indexes));
    static const gb18030_tables data{gb18030_pairs, gb18030_pair_units, std::size(gb18030_pairs),
                                     gb18030_run_units, gb18030_run_indexes,
                                     std::size(gb18030_run_units) - 1};
    return data;
}

long iso2022jp_alternate(char16_t unit) {
    return packed_find(std::begin(iso2022jp_alternates), std::end(iso2022jp_alternates), unit);
}

}  // namespace varrow::unicode::platform
