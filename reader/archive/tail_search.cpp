#include "reader/archive/tail_search.h"

#include <cstring>
#include <string>
#include <vector>

#include "reader/archive/certificate_table.h"
#include "reader/archive/element_layout.h"

namespace tarnwick::reader {

std::uint64_t search_end(varrow::system::file& archive) {
    const std::uint64_t size = archive.size();
    if (size == UINT64_MAX) return size;
    const auto table = find_certificate_table(archive);
    if (table && static_cast<std::uint64_t>(table->offset) + table->size == size) return table->offset;
    return size;
}

std::optional<std::uint64_t> find_tail(varrow::system::file& archive, std::uint64_t end) {
    // Candidate starts s run from end - 23 down to 23, so the bytes that can
    // take part lie in [23, end - 1). Blocks are scanned from their end
    // backward; consecutive blocks overlap by 21 bytes so that a marker
    // across a block border is still seen, and the first match met is the
    // one nearest the end, as with one step per byte.
    // Each pass steps back one byte more than the marker is long.
    constexpr std::uint64_t step = tail_marker_size + 1;
    constexpr std::uint64_t lowest = step;
    constexpr std::size_t marker_size = tail_marker_size;
    const std::string& marker = tail_marker();
    constexpr std::uint64_t block = 64 * 1024;
    if (end == UINT64_MAX || end < lowest + step) return std::nullopt;

    std::vector<char> buffer(block);
    std::uint64_t hi = end - 1;
    while (hi - lowest >= marker_size) {
        const std::uint64_t start = hi - lowest > block ? hi - block : lowest;
        const auto length = static_cast<std::uint32_t>(hi - start);
        if (!archive.seek_to(start) || !archive.read_exact(buffer.data(), length)) return std::nullopt;
        for (std::size_t i = length - marker_size + 1; i-- > 0;) {
            if (buffer[i] == marker[0] && std::memcmp(buffer.data() + i, marker.data(), marker_size) == 0)
                return start + i + marker_size + element_overhead;
        }
        if (start == lowest) break;
        hi = start + marker_size - 1;
    }
    return std::nullopt;
}

}  // namespace tarnwick::reader
