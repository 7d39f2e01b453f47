/*
 * Writes and reads the kept-report file. write_kept_report lays the fields out little-endian with
 * put and appends a CRC-32 of all earlier bytes. read_kept_report checks size and checksum before
 * parsing the rest with field_reader, which fails rather than read past the end.
 */
#include "post/kept_report_format.h"

#include <array>
#include <stdexcept>

namespace tarnwick::post {

namespace {

constexpr std::string_view magic("KEPT\r\n\x1a\n", 8);

// Each entry is the CRC register after shifting its byte through eight steps, so crc32 takes a
// whole byte per lookup.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> crc_table = make_crc_table();

// Appends `value` in `Bytes` little-endian bytes.
template <int Bytes>
void put(std::string& out, std::uint64_t value) {
    // Only the low Bytes bytes are kept: put<4> of 0x01020304 appends 04 03 02 01.
    for (int i = 0; i < Bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads fixed-width fields from the front of a view; every read checks what
// is left first, so no read goes past the end.
class field_reader {
public:
    explicit field_reader(std::string_view bytes) : rest_(bytes) {}
    // A little-endian integer of the value's width.
    template <typename Unsigned>
    bool get(Unsigned& value) {
        if (rest_.size() < sizeof value) return false;
        value = 0;
        for (std::size_t i = 0; i < sizeof value; ++i)
            value |= static_cast<Unsigned>(Unsigned(static_cast<unsigned char>(rest_[i])) << (8 * i));
        rest_.remove_prefix(sizeof value);
        return true;
    }
    bool get(std::size_t count, std::string_view& part) {
        if (rest_.size() < count) return false;
        part = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return true;
    }
    std::size_t left() const { return rest_.size(); }

private:
    std::string_view rest_;
};

bool clean_line(std::string_view line) {
    return line.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) noexcept {
    // Inverting at entry and exit lets calls chain: crc32(b, crc32(a)) equals the CRC of a
    // followed by b.
    crc = ~crc;
    for (const char b : bytes) crc = crc_table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string write_kept_report(const kept_report& report) {
    // Exact file size, counted in 64 bits: 32 fixed bytes, then 4 plus the length per line, so one
    // 5-byte line gives 41.
    std::uint64_t size = magic.size() + 4 + 8 + 4 + 4 + 4;
    for (const std::string& line : report.lines) {
        if (!clean_line(line)) throw std::length_error("a kept report's line holds a line end");
        size += 4 + line.size();
    }
    if (size > kept_report_max_file_size || report.lines.size() > 0xFFFFFFFFu)
        throw std::length_error("the report is too large to be kept");
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    out.append(magic);
    put<4>(out, kept_report_version);
    // A negative time is stored as its two's-complement bits and comes back unchanged when read.
    put<8>(out, static_cast<std::uint64_t>(report.kept_at));
    put<4>(out, report.attempts);
    put<4>(out, static_cast<std::uint32_t>(report.lines.size()));
    for (const std::string& line : report.lines) {
        put<4>(out, static_cast<std::uint32_t>(line.size()));
        out += line;
    }
    put<4>(out, crc32(out));
    return out;
}

std::optional<kept_report> read_kept_report(std::string_view bytes) {
    // The checksum first: it rejects a damaged file before any count in it
    // is believed.
    if (bytes.size() < magic.size() + 4 + 8 + 4 + 4 + 4 || bytes.size() > kept_report_max_file_size)
        return std::nullopt;
    // The last four bytes are the checksum; the size check above guarantees they exist, so the
    // tail read cannot fail.
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    std::uint32_t stored = 0;
    field_reader tail(bytes.substr(bytes.size() - 4));
    tail.get(stored);
    if (crc32(body) != stored) return std::nullopt;

    field_reader in(body);
    std::string_view head;
    std::uint32_t version = 0, attempts = 0, count = 0;
    std::uint64_t kept_at = 0;
    if (!in.get(magic.size(), head) || head != magic) return std::nullopt;
    if (!in.get(version) || version != kept_report_version) return std::nullopt;
    if (!in.get(kept_at) || !in.get(attempts) || !in.get(count)) return std::nullopt;
    // Each line takes at least its four length bytes: a count beyond that is
    // a lie, and is caught before anything is reserved for it.
    if (count > in.left() / 4) return std::nullopt;
    kept_report report;
    report.kept_at = static_cast<std::int64_t>(kept_at);
    report.attempts = attempts;
    // Bounded by the check above: with 10 bytes left, at most 2 lines can be claimed.
    report.lines.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        std::string_view line;
        // A line's length is checked against the bytes left before it is taken, and a CR or LF
        // inside it rejects the whole file.
        if (!in.get(length) || !in.get(length, line) || !clean_line(line)) return std::nullopt;
        report.lines.emplace_back(line);
    }
    // Bytes between the last line and the checksum mean the count was short.
    if (in.left() != 0) return std::nullopt;
    return report;
}

}  // namespace tarnwick::post
