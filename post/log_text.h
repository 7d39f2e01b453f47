#pragma once
// The setup log as text: its encoding, and its text read from the file in
// chunks that each convert on their own, so that no log is ever held whole.

#include <cstdint>
#include <string>
#include <string_view>

#include "varrow/system/file.h"

namespace tarnwick::post {

enum class log_encoding { ansi, utf16le };

// True when the first two bytes mark UTF-16 little-endian text: byte 0 is
// 0xFF, 0xFE or 0x00, or byte 1 is 0x00. Needs at least 2 bytes.
bool is_utf16_log(std::string_view bytes);

// The bytes taken as little-endian code units, unchanged (a byte-order mark
// stays); an odd last byte is not used.
std::u16string utf16_units(std::string_view bytes);

// A stretch of the log's text: the file's bytes from `begin` on and the same
// text in the report's charset.
struct text_chunk {
    std::uint64_t begin = 0;
    std::string raw;        // an even number of bytes in a UTF-16 log
    std::u16string units;   // UTF-16 logs: raw as code units; empty otherwise
    std::string body;       // the text in the report's charset
    std::uint64_t end() const { return begin + raw.size(); }
};

// Reads the text of an open log from a chunk boundary on. Chunks end at the
// last character boundary before each multiple of chunk_size (counted from
// the file's start; further on when there is none), so that reading from
// any chunk's start gives the same chunks again. A boundary is one where
// converting the text on either side on its own gives exactly the bytes of
// converting the whole: in ANSI text after a byte below 0x40 (in no ANSI
// code page part of a longer character; line feeds and blanks among them),
// in UTF-16 text anywhere but inside a surrogate pair. Raises the conversion
// errors of the text (an ANSI log whose bytes the code page rejects) and
// std::bad_alloc; read failures are reported by next().
class log_text_reader {
public:
    static constexpr std::uint64_t chunk_size = std::uint64_t{1} << 20;

    // `file` must outlive the reader. text_end: where the text ends (a UTF-16
    // log's odd last byte is no text); body_codepage: the report's charset.
    log_text_reader(varrow::system::file& file, log_encoding encoding, std::uint64_t text_end,
                    std::int32_t body_codepage);

    // Reading goes on from `offset`, which must be 0 or a chunk's begin.
    // False when the file cannot be positioned there.
    bool seek(std::uint64_t offset);

    enum class status {
        chunk,   // `chunk` holds the next chunk
        end,     // the text has been read up to text_end, or the file ended
        failed,  // a read failed
    };
    status next(text_chunk& chunk);

private:
    std::uint64_t read_end() const { return pending_begin_ + pending_.size(); }
    // The length of the next chunk in pending_, 0 when more must be read.
    std::size_t chunk_length(std::uint64_t boundary, bool all_read) const;

    varrow::system::file& file_;
    log_encoding encoding_;
    std::uint64_t text_end_;
    std::int32_t body_codepage_;
    std::string pending_;             // read, not yet handed out
    std::uint64_t pending_begin_ = 0;
    bool file_ended_ = false;
};

}  // namespace tarnwick::post
