#include "reader/archive/streamed_check.h"

#include <algorithm>

#include "reader/archive/element_stream.h"

namespace tarnwick::reader {

element_status check_element_streamed(varrow::system::file& archive, element_span& span,
                                      [[maybe_unused]] std::vector<char>& buffer) {
    element_header header;
    if (!read_element_header(archive, header)) return element_status::unreadable;
    span = header.span;
    return stream_element_data(archive, header, nullptr).status;
}

bool copy_span(varrow::system::file& archive, const element_span& span, varrow::system::file& out,
               std::vector<char>& buffer, bool* all_written) {
    if (all_written) *all_written = true;
    if (!archive.seek_to(span.offset)) return false;
    buffer.resize(std::min(span.length, stream_block));
    for (std::uint32_t left = span.length; left > 0;) {
        const std::uint32_t piece = std::min(left, stream_block);
        if (!archive.read_exact(buffer.data(), piece)) return false;
        if (!out.write(buffer.data(), piece)) {
            if (all_written) *all_written = false;
            return true;  // the archive itself read fine
        }
        left -= piece;
    }
    return archive.seek_to(span.offset);
}

}  // namespace tarnwick::reader
