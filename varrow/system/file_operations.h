#pragma once
// File operations beside the file layer: replacing a file in one step, and
// the process id for temporary names.
// Failures are reported by return values; last_error() and
// system_error_text() (file.h) tell why.

#include <cstdint>
#include <string>

namespace varrow::system {

// Renames `from` to `to`, replacing an existing `to` in one step.
bool replace_file(const std::string& from, const std::string& to);
// This process's id, to make temporary names that concurrent runs do not share.
std::uint32_t process_id();

}  // namespace varrow::system
