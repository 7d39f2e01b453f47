#pragma once
// Finding the archive's tail element, searched backward from the end of the
// installer's file.

#include <cstdint>
#include <optional>

#include "varrow/system/file.h"

namespace tarnwick::reader {

// Where the backward search for the tail element starts: the file's size,
// or, for a PE image whose certificate table (code signature) ends the
// file, the offset of that table, so that nothing inside the signature,
// which the signature does not cover, can be taken for the archive.
std::uint64_t search_end(varrow::system::file& archive);

// Searches backward from `end` for the marker text, as the one-byte-per-step
// rule does: candidate starts run from end - 23 down to 23 and the match
// nearest the end wins (marker text in the last 22 bytes before `end` is
// never tested). Reads in large blocks. Returns the offset of the end of the
// tail element (match + 42), or nothing when no candidate matches or a read
// fails.
std::optional<std::uint64_t> find_tail(varrow::system::file& archive, std::uint64_t end);

}  // namespace tarnwick::reader
