/*
 * Splits a log's bytes into chunks that convert on their own. next reads from the file until the
 * bytes up to the next multiple of chunk_size, or up to the text's end, are buffered. chunk_length
 * then picks a cut at or below that point, and the chunk is converted into the report's charset.
 * seek empties the buffer so reading can restart at a chunk start. Because the multiples are
 * counted from the file's start, the chunks after a seek match those of the first pass.
 */
#include "post/log_text.h"

#include <algorithm>

#include "varrow/unicode/conversion.h"

namespace tarnwick::post {

namespace {

constexpr std::int32_t ansi_codepage = 0;

// Takes the low byte first: bytes 0x3D, 0xD8 give unit 0xD83D, a high surrogate.
bool is_high_surrogate(unsigned char low, unsigned char high) {
    const unsigned unit = low | high << 8;
    return unit >= 0xD800 && unit < 0xDC00;
}

}  // namespace

bool is_utf16_log(std::string_view bytes) {
    // at() throws std::out_of_range when fewer than 2 bytes are given.
    const auto b0 = static_cast<unsigned char>(bytes.at(0));
    const auto b1 = static_cast<unsigned char>(bytes.at(1));
    const bool ansi = b0 != 0xFF && b0 != 0xFE && b0 != 0x00 && b1 != 0x00;
    return !ansi;
}

std::u16string utf16_units(std::string_view bytes) {
    // The integer division leaves out an odd last byte.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return units;
}

log_text_reader::log_text_reader(varrow::system::file& file, log_encoding encoding, std::uint64_t text_end,
                                 std::int32_t body_codepage)
    : file_(file), encoding_(encoding), text_end_(text_end), body_codepage_(body_codepage) {}

bool log_text_reader::seek(std::uint64_t offset) {
    pending_.clear();
    pending_begin_ = offset;
    // Cleared so that an end found earlier does not stop reading after a restart.
    file_ended_ = false;
    return file_.seek_to(offset);
}

std::size_t log_text_reader::chunk_length(std::uint64_t boundary, bool all_read) const {
    // Everything is read and lies before the boundary, so the whole rest of the buffer is one
    // chunk.
    if (all_read && read_end() <= boundary) {
        // The rest of the text; a UTF-16 log's odd last byte is no text.
        return encoding_ == log_encoding::utf16le ? pending_.size() & ~std::size_t{1} : pending_.size();
    }
    const auto limit = static_cast<std::size_t>(boundary - pending_begin_);
    if (encoding_ == log_encoding::utf16le) {
        // The length is made even. A trailing high surrogate is held back so that its pair is not
        // split: a limit of 1,048,576 ending in 0xD83D gives 1,048,574.
        std::size_t length = limit & ~std::size_t{1};
        if (length >= 2 && is_high_surrogate(static_cast<unsigned char>(pending_[length - 2]),
                                             static_cast<unsigned char>(pending_[length - 1])))
            length -= 2;
        return length;
    }
    // Cuts after the last byte below 0x40; 0 when there is none, so that next moves the boundary
    // further on.
    for (std::size_t i = limit; i > 0; --i) {
        if (static_cast<unsigned char>(pending_[i - 1]) < 0x40) return i;
    }
    return 0;
}

log_text_reader::status log_text_reader::next(text_chunk& chunk) {
    // The next multiple above the current start: 1,048,000 gives 1,048,576, and 1,048,576 gives
    // 2,097,152.
    std::uint64_t boundary = (pending_begin_ / chunk_size + 1) * chunk_size;
    for (;;) {
        const std::uint64_t wanted = std::min(boundary, text_end_);
        while (!file_ended_ && read_end() < wanted) {
            const auto count = static_cast<std::uint32_t>(std::min(wanted - read_end(), chunk_size));
            const std::size_t old = pending_.size();
            pending_.resize(old + count);
            std::uint32_t got = 0;
            const bool read = file_.read(pending_.data() + old, count, &got);
            // Shrinks to the bytes that actually arrived before the failure is checked, so
            // pending_ holds only real data.
            pending_.resize(old + got);
            if (!read) return status::failed;
            // A read that gives nothing means the file ended before text_end, as when the log
            // shrank.
            if (got == 0) file_ended_ = true;
        }
        const bool all_read = file_ended_ || read_end() >= text_end_;
        const std::size_t length = chunk_length(boundary, all_read);
        if (length == 0) {
            if (all_read) return status::end;
            // No boundary before this multiple of chunk_size: the chunk
            // reaches to a later one.
            boundary += chunk_size;
            continue;
        }
        chunk.begin = pending_begin_;
        // Only the chunk's bytes leave pending_; the rest stays for the next call.
        chunk.raw.assign(pending_, 0, length);
        pending_.erase(0, length);
        pending_begin_ += length;
        if (encoding_ == log_encoding::utf16le) {
            chunk.units = utf16_units(chunk.raw);
            chunk.body = varrow::unicode::to_multibyte(chunk.units, body_codepage_);
        } else {
            chunk.units.clear();
            // ANSI text goes through wide characters, from the ANSI code page into the body's code
            // page.
            chunk.body = varrow::unicode::to_multibyte(varrow::unicode::to_wide(chunk.raw, ansi_codepage),
                                                       body_codepage_);
        }
        return status::chunk;
    }
}

}  // namespace tarnwick::post
