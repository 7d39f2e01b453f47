#pragma once
// Byte texts between double quotes: printable ASCII as it is, the quote and
// the backslash behind a backslash, every other byte as the escape that the
// caller writes for it. The human messages and the JSON reports differ only
// in that escape.

#include <string>
#include <string_view>

namespace tarnwick::chunkpack {

// escape(byte) gives the text that stands for a byte outside printable ASCII.
std::string quote_bytes(std::string_view bytes, std::string (*escape)(unsigned char));

}  // namespace tarnwick::chunkpack
