#pragma once
// One pass over a large element: its data is read once, digested block by
// block and, at the same time, written to a file.

#include <atomic>
#include <cstdint>

#include "reader/archive/element_layout.h"
#include "varrow/system/file.h"

namespace tarnwick::reader {

struct stream_result {
    element_status status = element_status::unreadable;  // of the element itself
    bool written = true;             // every data byte reached the output
    std::uint32_t write_error = 0;   // when not: the error of the first failed write
};

// Reads the data of the element `header` describes (the archive's position
// at its start) once, in blocks of stream_block, and digests it. When `out`
// is given, the blocks are written to it as they come: for data of more than
// one block a thread of its own reads and writes them while this one
// digests (block_copier), so that extraction costs about what the digest
// costs. A failed write stops the writing, not the digest: the element is
// still read to its end, so that a damaged element is told apart from a
// full disk. The output is neither closed nor removed here; on anything but
// `ok` with `written` its content is incomplete or unchecked.
//
// On `ok` and `bad_digest` the position is the element's start. Memory
// stays at a few blocks whatever the element's size.
//
// When `read_count` is given, each block's size is added to it once the
// block is digested (an atomic add, for a progress display on another
// thread).
stream_result stream_element_data(varrow::system::file& archive, const element_header& header,
                                  varrow::system::file* out, std::atomic<std::uint64_t>* read_count = nullptr);

}  // namespace tarnwick::reader
