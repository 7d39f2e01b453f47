/*
 * Replaces a file with rename, which replaces an existing target, and takes the process id from
 * getpid.
 */
#include <cstdio>
#include <unistd.h>

#include "varrow/system/file_operations.h"

namespace varrow::system {

bool replace_file(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace varrow::system
