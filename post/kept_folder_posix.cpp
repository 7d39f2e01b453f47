#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "post/kept_folder.h"

#ifndef TW_PRODUCT_NAME
#error "TW_PRODUCT_NAME must name the product"
#endif

namespace tarnwick::post::kept_folder {

namespace {

// The product's name as one folder name: ASCII letters in lower case, and
// "_" for a slash or what is not printable.
std::string folder_name() {
    std::string name = TW_PRODUCT_NAME;
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    if (name == "." || name == "..") name = "_";
    return name;
}

}  // namespace

std::optional<std::filesystem::path> location() {
    std::filesystem::path base;
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is invalid and is ignored.
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return std::nullopt;
        base = std::filesystem::path(home) / ".local" / "state";
    }
    return base / folder_name() / "reports";
}

bool make_private(const std::filesystem::path& folder) noexcept {
    try {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) return true;
        if (folder.has_parent_path() && folder.parent_path() != folder && !make_private(folder.parent_path()))
            return false;
        if (::mkdir(folder.c_str(), 0700) == 0) return true;
        return errno == EEXIST && std::filesystem::is_directory(folder, error);
    } catch (...) {
        return false;
    }
}

bool write_whole(const std::filesystem::path& target, std::string_view bytes) noexcept {
    try {
        std::filesystem::path temporary = target;
        temporary += ".tmp";
        // A new file left by a run that crashed while writing goes first.
        ::unlink(temporary.c_str());
        const varrow::system::file_handle file(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!file) return false;
        const int fd = static_cast<int>(file.get());
        bool written = true;
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                written = false;
                break;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        // The data reaches the disk before the name does, so that a crash
        // leaves either the old file or the whole new one.
        if (written && ::fsync(fd) == 0 && ::rename(temporary.c_str(), target.c_str()) == 0) {
            const varrow::system::file_handle parent(
                ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (parent) ::fsync(static_cast<int>(parent.get()));
            return true;
        }
        ::unlink(temporary.c_str());
        return false;
    } catch (...) {
        return false;
    }
}

varrow::system::file_handle try_lock(const std::filesystem::path& folder) noexcept {
    try {
        const std::filesystem::path name = folder / "lock";
        varrow::system::file_handle file(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!file) return {};
        // flock belongs to the open file: it ends with the last descriptor,
        // and with the process.
        if (::flock(static_cast<int>(file.get()), LOCK_EX | LOCK_NB) != 0) return {};
        return file;
    } catch (...) {
        return {};
    }
}

}  // namespace tarnwick::post::kept_folder
