/*
 * MoveFileExA replaces an existing target and, with write-through, returns only after the move has
 * reached the disk.
 */
#include "varrow/system/file_operations.h"
#include "varrow/system/win32.h"

namespace varrow::system {

bool replace_file(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::uint32_t process_id() { return GetCurrentProcessId(); }

}  // namespace varrow::system
