#include "varrow/system/file.h"

namespace varrow::system {

file::file(file&& other) noexcept = default;

file& file::operator=(file&& other) noexcept = default;

file::~file() = default;

bool file::is_open() const noexcept { return handle_.is_valid(); }

void file::close() noexcept { handle_.reset(); }

bool file::read_exact(void* buffer, std::uint32_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        std::uint32_t got = 0;
        if (!read(out, count, &got) || got == 0) return false;
        out += got;
        count -= got;
    }
    return true;
}

}  // namespace varrow::system
