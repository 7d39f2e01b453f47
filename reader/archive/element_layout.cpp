#include "reader/archive/element_layout.h"

#include <cstring>

#include "reader/archive/md5.h"

namespace tarnwick::reader {

const std::string& tail_marker() {
    // Each byte is stored XOR 0x5A; the mask is read through a volatile so
    // that the compiler cannot fold the plain text back into the image.
    static const unsigned char masked[tail_marker_size] = {0x39, 0x32, 0x2F, 0x34, 0x31, 0x3F, 0x3E, 0x77, 0x33, 0x34, 0x29, 0x2E, 0x3B, 0x36, 0x36, 0x3F, 0x28, 0x77, 0x2E, 0x3B, 0x33, 0x36};
    static const std::string text = [] {
        volatile unsigned char mask = 0x5A;
        std::string out(tail_marker_size, '\0');
        for (std::size_t i = 0; i < tail_marker_size; ++i)
            out[i] = static_cast<char>(masked[i] ^ mask);
        return out;
    }();
    return text;
}

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool read_element_header(varrow::system::file& archive, element_header& header) {
    const std::uint64_t end = archive.position();
    if (end == UINT64_MAX || end < element_overhead) return false;
    if (!archive.seek(-digest_size) || !archive.read_exact(header.digest, digest_size)) return false;
    unsigned char length_field[4];
    if (!archive.seek(-static_cast<std::int32_t>(element_overhead)) || !archive.read_exact(length_field, 4))
        return false;
    const std::uint32_t n = le32(length_field);
    // The length must lie inside the file before anything is sized by it; a
    // damaged field must not cost gigabytes. Computed in 64 bits so that
    // n + element_overhead cannot wrap.
    if (n > max_element_length || static_cast<std::uint64_t>(n) + element_overhead > end) return false;
    if (!archive.seek(-static_cast<std::int32_t>(n + 4))) return false;
    header.span.offset = archive.position();
    header.span.length = n;
    return header.span.offset != UINT64_MAX;
}

element_status read_element_raw(varrow::system::file& archive, std::string& data) {
    element_header header;
    if (!read_element_header(archive, header)) return element_status::unreadable;
    const std::uint32_t n = header.span.length;

    data.resize(n);
    if (n > 0 && !archive.read_exact(data.data(), n)) return element_status::unreadable;

    const bool holds = std::memcmp(md5(data).digest().data(), header.digest, digest_size) == 0;
    if (!archive.seek(-static_cast<std::int32_t>(n))) return element_status::unreadable;
    return holds ? element_status::ok : element_status::bad_digest;
}

}  // namespace tarnwick::reader
