/*
 * Implements the file layer on POSIX descriptors through open, lseek, read, write and fstat, with
 * errno as the code that last_error returns. seek, seek_to, read and write on an owner that holds
 * no descriptor set EBADF and fail. read and write retry after EINTR, and write loops until every
 * byte is taken. Hints given through posix_fadvise save and restore errno, so their failure never
 * changes what last_error reports.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "varrow/system/file.h"

namespace varrow::system {

file file::open_for_reading(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from passing into a program this process runs with exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file();
    // Only a hint; its failure changes nothing.
    const int saved = errno;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    errno = saved;
    return file(fd);
}

file file::create_always(const std::string& path, mode m) {
    // These bits, less the umask, are what open() gives a new file; the fchmod below settles the
    // final mode for the other two kinds.
    const mode_t bits = m == mode::executable ? 0700 : m == mode::program ? 0777 : 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bits);
    if (fd < 0) return file();
    // A replaced file keeps its old mode through open(); an executable or a
    // program must end up with its mode whatever the file had before.
    mode_t wanted = 0700;
    if (m == mode::program) {
        // The umask can only be read by setting it, so it is set to 0 and restored at once; a mask
        // of 022 gives 0777 & ~022 = 0755.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        wanted = 0777 & ~mask;
    }
    if (m != mode::normal && ::fchmod(fd, wanted) != 0) {
        // errno is kept across close so that last_error reports the fchmod failure.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return file();
    }
    return file(fd);
}

void file::handle_traits::close(value_type h) noexcept { ::close(static_cast<int>(h)); }

void file::release_cached(std::uint64_t offset, std::uint64_t length) const noexcept {
    if (!is_open() || length == 0) return;
    const int saved = errno;
    (void)::posix_fadvise(static_cast<int>(handle_.get()), static_cast<off_t>(offset),
                          static_cast<off_t>(length), POSIX_FADV_DONTNEED);
    errno = saved;
}

bool file::seek(std::int32_t distance) {
    if (!is_open()) {
        errno = EBADF;
        return false;
    }
    const off_t here = ::lseek(static_cast<int>(handle_.get()), 0, SEEK_CUR);
    if (here < 0) return false;
    // Example: at position 10 a distance of -11 gives -1, so the move is refused with EINVAL
    // before lseek runs.
    if (distance < 0 && static_cast<std::int64_t>(here) + distance < 0) {
        errno = EINVAL;  // before the start of the file
        return false;
    }
    return ::lseek(static_cast<int>(handle_.get()), distance, SEEK_CUR) >= 0;
}

bool file::seek_to(std::uint64_t offset) {
    if (!is_open()) {
        errno = EBADF;
        return false;
    }
    // off_t is signed, so a larger offset could turn negative in the cast.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    return ::lseek(static_cast<int>(handle_.get()), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::uint64_t file::position() const {
    if (!is_open()) return UINT64_MAX;
    const off_t here = ::lseek(static_cast<int>(handle_.get()), 0, SEEK_CUR);
    return here < 0 ? UINT64_MAX : static_cast<std::uint64_t>(here);
}

bool file::read(void* buffer, std::uint32_t count, std::uint32_t* delivered) {
    if (delivered) *delivered = 0;
    if (!is_open()) {
        errno = EBADF;
        return false;
    }
    ssize_t got;
    do {
        got = ::read(static_cast<int>(handle_.get()), buffer, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    // got is at most count, so it fits in 32 bits; 0 means the end of the file.
    if (delivered) *delivered = static_cast<std::uint32_t>(got);
    return true;
}

bool file::write(const void* buffer, std::uint32_t count) {
    if (!is_open()) {
        errno = EBADF;
        return false;
    }
    // write() may take fewer bytes than offered; keep going, as one Windows
    // WriteFile call on a disk file would take them all.
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t put = ::write(static_cast<int>(handle_.get()), in, count);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;  // no progress and no error: never loop on it
            return false;
        }
        in += put;
        count -= static_cast<std::uint32_t>(put);
    }
    return true;
}

std::uint64_t file::size() const {
    struct stat st {};
    if (!is_open() || ::fstat(static_cast<int>(handle_.get()), &st) != 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(st.st_size);
}

// Keeps the low 32 bits of the full size, so a failed size() of UINT64_MAX becomes 0xFFFFFFFF.
std::uint32_t file::size_low() const { return static_cast<std::uint32_t>(size()); }

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::uint32_t last_error() { return static_cast<std::uint32_t>(errno); }

std::uint32_t invalid_name_error() { return EINVAL; }

std::string system_error_text(std::uint32_t code) {
    return std::strerror(static_cast<int>(code));
}

}  // namespace varrow::system
