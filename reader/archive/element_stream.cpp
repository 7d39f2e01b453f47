#include "reader/archive/element_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "reader/archive/block_writer.h"
#include "reader/archive/md5.h"

namespace tarnwick::reader {

namespace {

// Blocks in the writer's ring: enough that the writer can lag behind by a
// few blocks without holding up the digest.
constexpr unsigned ring_blocks = 8;

// Reads and digests `left` bytes in blocks of stream_block: each block is
// taken from next_block() and, once read, handed to done(block, size)
// before it is digested. False when a read fails.
template <class Next, class Done>
bool digest_blocks(varrow::system::file& archive, std::uint32_t left, md5& digest, Next next_block, Done done) {
    while (left > 0) {
        const std::uint32_t piece = std::min(left, stream_block);
        char* block = next_block();
        if (!archive.read_exact(block, piece)) return false;
        // Handed to the writer before it is digested: the two run side by
        // side over the same bytes.
        done(block, piece);
        digest.update(block, piece);
        left -= piece;
    }
    return true;
}

}  // namespace

stream_result stream_element_data(varrow::system::file& archive, const element_header& header,
                                  varrow::system::file* out) {
    stream_result result;
    const std::uint32_t n = header.span.length;
    md5 digest;
    bool read = false;

    std::optional<block_writer> writer;
    if (out && n > stream_block) {
        writer.emplace(*out, stream_block, ring_blocks);
        // No thread to be had: the same work, writing in turn.
        if (!writer->start()) writer.reset();
    }
    if (writer) {
        read = digest_blocks(
            archive, n, digest, [&] { return writer->next_block(); },
            [&](const char*, std::uint32_t size) { writer->submit(size); });
        if (!read) return result;  // the writer's destructor drops the rest
        result.written = writer->finish();
        result.write_error = writer->error();
    } else {
        std::vector<char> buffer(std::min(n, stream_block));
        read = digest_blocks(
            archive, n, digest, [&] { return buffer.data(); },
            [&](const char* block, std::uint32_t size) {
                if (out && result.written && !out->write(block, size)) {
                    result.written = false;
                    result.write_error = varrow::system::last_error();
                }
            });
        if (!read) return result;
    }

    const bool holds = std::memcmp(digest.digest().data(), header.digest, 16) == 0;
    if (!archive.seek_to(header.span.offset)) return result;
    result.status = holds ? element_status::ok : element_status::bad_digest;
    return result;
}

}  // namespace tarnwick::reader
