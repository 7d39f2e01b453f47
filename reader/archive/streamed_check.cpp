/*
 * Validates one element's digest by streaming its data without output, after reading its header;
 * an unreadable header returns before span is set.
 */
#include "reader/archive/streamed_check.h"

#include "reader/archive/element_stream.h"

namespace tarnwick::reader {

element_status check_element_streamed(varrow::system::file& archive, element_span& span) {
    element_header header;
    if (!read_element_header(archive, header)) return element_status::unreadable;
    span = header.span;
    return stream_element_data(archive, header, nullptr).status;
}

}  // namespace tarnwick::reader
