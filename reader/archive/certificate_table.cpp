#include "reader/archive/certificate_table.h"

#include <cstring>

#include "reader/archive/element_layout.h"

namespace tarnwick::reader {

namespace {

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::optional<certificate_table> find_certificate_table(varrow::system::file& archive) {
    // DOS header: "MZ", and at 0x3C the offset of the PE signature.
    unsigned char dos[64];
    if (!archive.seek_to(0) || !archive.read_exact(dos, sizeof dos)) return std::nullopt;
    if (dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
    const std::uint32_t pe_offset = le32(dos + 0x3C);

    // "PE\0\0", the 20-byte file header, then the optional header.
    unsigned char head[24];
    if (!archive.seek_to(pe_offset) || !archive.read_exact(head, sizeof head)) return std::nullopt;
    if (std::memcmp(head, "PE\0\0", 4) != 0) return std::nullopt;
    const std::uint16_t optional_size = le16(head + 4 + 16);

    // The data directories start at 96 (PE32) or 112 (PE32+); the
    // certificate table is directory 4.
    unsigned char optional[256] = {};
    const std::uint32_t want = optional_size < sizeof optional ? optional_size : sizeof optional;
    if (want < 2 || !archive.read_exact(optional, want)) return std::nullopt;
    const std::uint16_t magic = le16(optional);
    std::uint32_t count_at, directories_at;
    if (magic == 0x10b) {
        count_at = 92;
        directories_at = 96;
    } else if (magic == 0x20b) {
        count_at = 108;
        directories_at = 112;
    } else {
        return std::nullopt;
    }
    const std::uint32_t entry_at = directories_at + 4 * 8;
    if (want < entry_at + 8 || le32(optional + count_at) < 5) return std::nullopt;

    certificate_table table;
    table.offset = le32(optional + entry_at);  // a file offset, not an RVA
    table.size = le32(optional + entry_at + 4);
    if (table.offset == 0 || table.size == 0) return std::nullopt;
    return table;
}

}  // namespace tarnwick::reader
