#include "varrow/system/file.h"

#include "varrow/system/write_loop.h"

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

bool file::write(const void* buffer, std::uint32_t count) {
    // A platform call may take fewer bytes than offered: POSIX write() may
    // at any time, and Wine's WriteFile reports success for the part that
    // fitted on a full disk (Windows itself writes all or fails); the call
    // for the rest then gives the error.
    return write_all([this](const void* data, std::uint32_t n, std::uint32_t& taken) { return write_once(data, n, taken); },
                     buffer, count);
}

}  // namespace varrow::system
