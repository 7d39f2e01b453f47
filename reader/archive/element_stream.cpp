#include "reader/archive/element_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "reader/archive/block_copier.h"
#include "reader/archive/md5.h"

namespace tarnwick::reader {

namespace {

// Buffers in the copier's ring: enough that the reading and writing thread
// can run a few blocks ahead of the digest, or fall behind it, without
// either side waiting.
constexpr unsigned ring_blocks = 8;

}  // namespace

stream_result stream_element_data(varrow::system::file& archive, const element_header& header,
                                  varrow::system::file* out, std::atomic<std::uint64_t>* read_count) {
    stream_result result;
    const std::uint32_t n = header.span.length;
    md5 digest;

    std::optional<block_copier> copier;
    if (out && n > stream_block) {
        copier.emplace(archive, n, *out, stream_block, ring_blocks);
        // No thread to be had: the same work, in turn.
        if (!copier->start()) copier.reset();
    }
    if (copier) {
        // The thread reads and writes; this one only digests.
        std::uint32_t size = 0;
        while (const char* block = copier->next(size)) {
            digest.update(block, size);
            if (read_count) read_count->fetch_add(size, std::memory_order_relaxed);
        }
        if (copier->read_failed()) return result;  // the destructor ends the thread
        result.written = copier->finish();
        result.write_error = copier->write_error();
    } else {
        std::vector<char> buffer(std::min(n, stream_block));
        for (std::uint32_t left = n; left > 0;) {
            const std::uint32_t piece = std::min(left, stream_block);
            if (!archive.read_exact(buffer.data(), piece)) return result;
            if (out && result.written && !out->write(buffer.data(), piece)) {
                result.written = false;
                result.write_error = varrow::system::last_error();
            }
            digest.update(buffer.data(), piece);
            if (read_count) read_count->fetch_add(piece, std::memory_order_relaxed);
            left -= piece;
        }
    }

    const bool holds = std::memcmp(digest.digest().data(), header.digest, 16) == 0;
    if (!archive.seek_to(header.span.offset)) return result;
    result.status = holds ? element_status::ok : element_status::bad_digest;
    return result;
}

}  // namespace tarnwick::reader
