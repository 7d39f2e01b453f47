#pragma once
// Checking an element's digest and copying its data without holding the
// data in memory.

#include <cstdint>
#include <vector>

#include "reader/archive/element_layout.h"
#include "varrow/system/file.h"

namespace tarnwick::reader {

// Like read_element_raw, but the data is not kept: it is digested in blocks
// of stream_block (stream_element_data without an output), so memory stays
// small whatever the element's size. `span` receives where the data lies.
// On `ok` and `bad_digest` the position is the element's start. `buffer` is
// not used; it stays for callers that share it with copy_span.
element_status check_element_streamed(varrow::system::file& archive, element_span& span, std::vector<char>& buffer);

// Copies the data of `span` to `out` in blocks of `buffer`, and leaves the
// archive's position at the span's start. False when a seek or read of the
// archive fails. The copy stops at the first write that fails: `all_written`
// (if given) is then false, last_error() is that write's error, and the
// archive's position is left where the copy stopped.
bool copy_span(varrow::system::file& archive, const element_span& span, varrow::system::file& out,
               std::vector<char>& buffer, bool* all_written = nullptr);

}  // namespace tarnwick::reader
