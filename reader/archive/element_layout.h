#pragma once
// The layout of the chunked installer archive's elements, and reading one
// element (shared by the installer and chunkpack).
//
// An element is its data (n bytes), then n as unsigned 32-bit little-endian,
// then the 16-byte MD5 digest of the data; it is read backward from its end.
// Records end with a tag element preceded by their key (record_grammar.h);
// the archive ends with the tail element, whose data is the marker.

#include <cstdint>
#include <string>
#include <string_view>

#include "varrow/system/file.h"

namespace tarnwick::reader {

// The marker text of the tail element (22 bytes). It is assembled at run
// time from a masked copy, so that no program image holds it: the tail
// search runs over the installer's own file, and a marker inside the stub
// would turn "no archive at all" into "a broken archive".
inline constexpr std::size_t tail_marker_size = 22;
const std::string& tail_marker();

// The digest that ends an element, and the bytes of an element besides its
// data: length field and digest.
inline constexpr std::int32_t digest_size = 16;
inline constexpr std::uint32_t element_overhead = 4 + digest_size;
// The whole tail element: the marker, its length field and its digest.
inline constexpr std::uint32_t tail_element_size = tail_marker_size + element_overhead;
// Elements longer than this cannot be passed over with a signed 32-bit seek.
inline constexpr std::uint32_t max_element_length = 0x7FFFFFFFu - 4;

// The unsigned 32-bit little-endian number in the 4 bytes at p.
std::uint32_t le32(const unsigned char* p);

enum class element_status {
    ok,          // data read, digest holds; position at the element's start
    bad_digest,  // data read, digest differs; position at the element's start
    unreadable,  // a seek or read failed, or the length points before the
                 // start of the file; nothing allocated for it
};

// Reads the element that ends at the current position. On `ok` the position
// is the element's start. `data` is resized to the stored length only after
// that length has been found to lie inside the file.
element_status read_element_raw(varrow::system::file& archive, std::string& data);

// Where an element's data lies in the file.
struct element_span {
    std::uint64_t offset = 0;  // first data byte
    std::uint32_t length = 0;
};

// The stored digest and place of the element that ends at the current
// position. On success the position is the start of its data; false when a
// seek or read fails or the length points before the start of the file.
struct element_header {
    unsigned char digest[digest_size] = {};
    element_span span;
};
bool read_element_header(varrow::system::file& archive, element_header& header);

// Size of the blocks in which large elements are read, digested and written.
// Pieces of this size keep the kernel's copy costs flat on virtual machines
// that hand freed memory back to their host (where 1 MiB writes into page
// cache that was handed back cost several times as much).
inline constexpr std::uint32_t stream_block = 64 * 1024;

}  // namespace tarnwick::reader
