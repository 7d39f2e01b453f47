#pragma once
// Checking an element's digest without holding its data in memory.

#include "reader/archive/element_layout.h"
#include "varrow/system/file.h"

namespace tarnwick::reader {

// Like read_element_raw, but the data is not kept: it is digested in blocks
// of stream_block (stream_element_data without an output), so memory stays
// small whatever the element's size. `span` receives where the data lies.
// On `ok` and `bad_digest` the position is the element's start.
element_status check_element_streamed(varrow::system::file& archive, element_span& span);

}  // namespace tarnwick::reader
