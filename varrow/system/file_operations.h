#pragma once
// The few file operations that chunkpack needs beyond varrow::system's file
// layer.
// Failures are reported by return values; varrow::system::last_error() and
// system_error_text() tell why.

#include <cstdint>
#include <string>

namespace tarnwick::chunkpack {

// Renames `from` to `to`, replacing an existing `to` in one step.
bool replace_file(const std::string& from, const std::string& to);
// This process's id, to make temporary names that concurrent runs do not share.
std::uint32_t process_id();

}  // namespace tarnwick::chunkpack
