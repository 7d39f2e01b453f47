#include <cstdio>
#include <unistd.h>

#include "tools/chunkpack/file_operations.h"

namespace tarnwick::chunkpack {

bool replace_file(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace tarnwick::chunkpack
