#pragma once
// The small file system that with_small_disk.sh mounts around a test program
// (a tmpfs; its Unix path in TW_SMALL_DISK), and filling it up to a chosen
// free space, so that writes really fail the way they do on a full disk.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace small_disk {

namespace fs = std::filesystem;

// Why a test that needs the disk did not run when it is not there.
inline constexpr char missing_reason[] =
    "TW_SMALL_DISK is not set: run through tests/archive/with_small_disk.sh, which mounts a tmpfs (as root)";

// The disk's root in the platform's path form (under Wine the Z: drive form
// of the Unix path), or nothing when the program was started without it.
inline std::optional<fs::path> root() {
    const char* unix_path = std::getenv("TW_SMALL_DISK");
    if (!unix_path || !*unix_path) return std::nullopt;
#if defined(_WIN32)
    std::string path = std::string("Z:") + unix_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return fs::path(path);
#else
    return fs::path(unix_path);
#endif
}

// The error code of a write to a full disk: ERROR_DISK_FULL (which Wine
// gives for ENOSPC) or ENOSPC.
#if defined(_WIN32)
inline constexpr std::uint32_t disk_full_error = 112;
#else
inline constexpr std::uint32_t disk_full_error = ENOSPC;
#endif

// Fills the disk with the file `filler` (replacing an earlier one) until a
// write fails, then shrinks it so that exactly `free_bytes` are free again
// (the free space that the platform reports is not used: Wine gives that of
// its drive's root). False when the disk did not have that much room.
// `free_bytes` should be a multiple of the page size (tmpfs counts pages).
inline bool leave_free(const fs::path& filler, std::uint64_t free_bytes) {
    fs::remove(filler);
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string chunk(64 * 1024, 'f');
        while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        }
    }
    const std::uint64_t room = fs::file_size(filler);
    if (room < free_bytes) return false;
    fs::resize_file(filler, room - free_bytes);
    return true;
}

}  // namespace small_disk
