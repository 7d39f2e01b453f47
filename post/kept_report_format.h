#pragma once
// The file form of a kept report: a report that could not be sent, kept so
// that a later run sends it. Anything on the machine may change such a file,
// so reading takes any bytes and says only whether they are a whole, intact
// report of a known version.
//
// Layout (integers little-endian):
//   8 bytes   magic "KEPT\r\n\x1a\n" (a text-mode copy or a truncation to
//             a text line shows at once)
//   u32       version, 1
//   i64       when the report was kept, in seconds since 1970-01-01 UTC
//   u32       attempts made so far to send it (the first one included)
//   u32       number of lines
//   per line: u32 length, then the line's bytes (no CR, no LF)
//   u32       CRC-32 (IEEE 802.3, as zlib's crc32) of every byte before it
// Nothing may follow the checksum.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::post {

inline constexpr std::uint32_t kept_report_version = 1;
// The most bytes a kept report's file may take; larger files are not read.
inline constexpr std::uint64_t kept_report_max_file_size = 64ull * 1024 * 1024;

struct kept_report {
    // Seconds since 1970-01-01 UTC.
    std::int64_t kept_at = 0;
    std::uint32_t attempts = 0;
    // The message in its wire form, one element per line, without line ends.
    std::vector<std::string> lines;
    bool operator==(const kept_report&) const = default;
};

// CRC-32 of `bytes`, continuing from `crc` (0 to start).
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) noexcept;

// The report's file bytes. Raises std::length_error when a line holds a CR
// or LF or the whole would exceed kept_report_max_file_size; std::bad_alloc.
std::string write_kept_report(const kept_report& report);

// The report in `bytes`, or nullopt when they are not one whole report of
// version 1 with a matching checksum and clean lines. Raises nothing but
// std::bad_alloc.
std::optional<kept_report> read_kept_report(std::string_view bytes);

}  // namespace tarnwick::post
