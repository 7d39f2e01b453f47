/*
 * Builds a MIME entity from headers, a body and sub-parts, and writes it out as a list of text
 * lines. write emits the headers with Content-Type rebuilt from media_type, charset and boundary,
 * then a blank line. The body follows as Content-Transfer-Encoding asks: base64 through
 * base64_body_lines, quoted-printable as soft-broken pieces of line_reader's lines, otherwise
 * line_reader's lines as they are. The parts come last. The size helpers count the same base64
 * lines, 57 bytes each, as they travel on the wire.
 */
#include "varrow/internet/message2/message.h"

#include <algorithm>

#include "varrow/coding/translate.h"
#include "varrow/text.h"
#include "varrow/unicode/charset.h"
#include "varrow/unicode/conversion.h"

namespace varrow::internet::message2 {

namespace {

constexpr std::int32_t utf8_codepage = 65001;
constexpr std::int32_t ansi_codepage = 0;
constexpr std::size_t base64_piece = 57;           // 76 characters per line
constexpr std::size_t base64_line_octets = 78;     // with CR LF on the wire
constexpr std::size_t quoted_printable_piece = 75;  // raw bytes per line

}  // namespace

// ---- line_reader ------------------------------------------------------------

bool line_reader::next(std::string& line) {
    line.clear();
    for (;;) {
        if (rest_.empty()) return !line.empty();
        const std::size_t stop = rest_.find_first_of("\r\n");
        if (stop == std::string_view::npos) {
            line.append(rest_);
            rest_ = {};
            last_end_ = 0;
            return true;
        }
        if (stop > 0) {
            line.append(rest_.substr(0, stop));
            last_end_ = 0;
        }
        const char end = rest_[stop];
        rest_.remove_prefix(stop + 1);
        // For "a\r\nb", the first call returns "a" and keeps CR; the next finds LF at once, drops
        // it as CR's partner and returns "b". A second LF right after an LF gives an empty line.
        if (last_end_ != 0 && end != last_end_) {
            // CR LF or LF CR: the second byte of one line end.
            last_end_ = 0;
            continue;
        }
        last_end_ = end;
        return true;
    }
}

// ---- base64 body -------------------------------------------------------------

void base64_body_lines::add(std::string_view bytes) {
    // pending_ carries fewer than 57 bytes between calls so that every line but the last encodes
    // exactly 57: adding 100 bytes gives one line and keeps 43, and adding 20 more takes 14 to
    // finish a second line and keeps 6.
    if (!pending_.empty()) {
        const std::size_t taken = std::min(base64_piece - pending_.size(), bytes.size());
        pending_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        // Still short means every new byte went into pending_.
        if (pending_.size() < base64_piece) return;
        out_.push_back(coding::translate::to_base64(pending_));
        pending_.clear();
    }
    for (; bytes.size() >= base64_piece; bytes.remove_prefix(base64_piece))
        out_.push_back(coding::translate::to_base64(bytes.substr(0, base64_piece)));
    pending_.assign(bytes);
}

// Must follow the last add, or the bytes still pending are never written.
void base64_body_lines::finish() {
    if (pending_.empty()) return;
    out_.push_back(coding::translate::to_base64(pending_));
    pending_.clear();
}

// For 100 bytes: one full line of 78, then 43 bytes as 60 characters plus CR LF, 140 in all.
std::uint64_t base64_lines_size(std::uint64_t bytes) {
    const std::uint64_t full = bytes / base64_piece;
    const std::uint64_t rest = bytes % base64_piece;
    // 76 characters and CR LF per full line; the last line is padded to a
    // multiple of four characters.
    return full * base64_line_octets + (rest == 0 ? 0 : (rest + 2) / 3 * 4 + 2);
}

std::uint64_t base64_line_count(std::uint64_t bytes) {
    return (bytes + base64_piece - 1) / base64_piece;
}

// For 140 octets the start is 113, whose size of 156 is too big; stepping down stops at 102, whose
// size is 140. The loop steps down at most 56 times.
std::uint64_t base64_bytes_within(std::uint64_t octets) {
    // Whole lines, then what of one more line fits.
    std::uint64_t bytes = octets / base64_line_octets * base64_piece + base64_piece - 1;
    while (bytes > 0 && base64_lines_size(bytes) > octets) --bytes;
    return bytes;
}

// ---- message ----------------------------------------------------------------

message::message() {
    header_type::parametized_value_type content_type;
    content_type.set_value_from(media_type, utf8_codepage);
    content_type.set_parameter("charset", charset);
    add_header("Content-Type", content_type);
    // Added after Content-Type, so it is written before it.
    add_header("Content-Transfer-Encoding", "quoted-printable");
}

void message::add_header(const std::string& name, const std::string& value) {
    // New headers go to the front, so find_header sees the latest of a repeated name first and
    // write puts it first.
    headers.emplace_front(name, value);
}

void message::add_header(const std::string& name, const header_type::generic_value_type& value) {
    add_header(name, value.format());
}

void message::remove_header(std::string_view name) {
    std::erase_if(headers, [&](const header& h) { return iequals(h.first, name); });
}

bool message::find_header(std::string_view name, header_type::generic_value_type& value) const {
    for (const header& h : headers) {
        if (iequals(h.first, name)) {
            value.parse(h.second);
            return true;
        }
    }
    return false;
}

std::string message::transfer_encoding() const {
    header_type::unstructured_value_type value;
    // Without the header, the body is written as plain lines.
    if (!find_header("Content-Transfer-Encoding", value)) return std::string();
    return to_lower(value.value_in(utf8_codepage));
}

void message::set_text(const std::u16string& text) {
    // Convert first, so that a failed conversion leaves the message as it was.
    std::string bytes = unicode::to_multibyte(text, unicode::codepage_of(charset));
    body_text = text;
    body = std::move(bytes);
}

void message::set_text(const std::string& ansi_text) { set_text(unicode::to_wide(ansi_text, ansi_codepage)); }

message& message::add_part() {
    // Each part is held through unique_ptr, so the returned reference stays valid as more parts
    // are added.
    parts.push_back(std::make_unique<message>());
    return *parts.back();
}

std::vector<std::string> message::lines() const {
    std::vector<std::string> out;
    write(out);
    return out;
}

void message::write(std::vector<std::string>& out) const {
    for (const header& h : headers) {
        // Content-Type is written from the current media_type, charset and boundary, not as
        // stored.
        if (iequals(h.first, "Content-Type"))
            out.push_back(h.first + ": " + rebuilt_content_type(h.second));
        else
            out.push_back(h.first + ": " + h.second);
    }
    // The blank line that ends the headers comes even when there is no body.
    out.emplace_back();
    if (!body.empty()) write_body(out);
    if (parts.empty()) return;
    if (starts_with(media_type, "multipart/")) {
        for (const auto& part : parts) {
            out.push_back("--" + boundary);
            part->write(out);
        }
        out.push_back("--" + boundary + "--");
    } else {
        // A single-part entity has room for one sub-entity only.
        parts.front()->write(out);
    }
}

std::string message::rebuilt_content_type(const std::string& stored) const {
    header_type::parametized_value_type value;
    value.parse(stored);
    value.set_value_from(media_type, utf8_codepage);
    if (starts_with(media_type, "text/") && !charset.empty())
        value.set_parameter("charset", charset);
    else
        value.remove_parameter("charset");
    if (!boundary.empty()) value.set_parameter("boundary", boundary);
    return value.format();
}

void message::write_body(std::vector<std::string>& out) const {
    const std::string encoding = transfer_encoding();
    const std::string_view bytes = body;
    if (encoding == "base64") {
        out.reserve(out.size() + bytes.size() / base64_piece + 1);
        base64_body_lines lines(out);
        lines.add(bytes);
        lines.finish();
        return;
    }
    line_reader reader(bytes);
    std::string line;
    if (encoding == "quoted-printable") {
        while (reader.next(line)) {
            if (line.empty()) {
                out.emplace_back();
                continue;
            }
            const std::string_view rest = line;
            // A 160-byte line gives pieces of 75, 75 and 10 bytes, the first two ending in the
            // soft break; a blank before that "=" is not at the line's end, so only the last piece
            // needs the escape.
            for (std::size_t i = 0; i < rest.size(); i += quoted_printable_piece) {
                std::string piece = coding::translate::to_quoted_printable(rest.substr(i, quoted_printable_piece));
                if (rest.size() - i > quoted_printable_piece)
                    piece += '=';  // soft line break
                else if (piece.back() == ' ')
                    // Receivers strip blanks at the end of a line (they may
                    // come from transport), so the line's own last blank is
                    // written as an escape and survives.
                    piece.replace(piece.size() - 1, 1, "=20");
                out.push_back(std::move(piece));
            }
        }
        return;
    }
    while (reader.next(line)) out.push_back(line);
}

}  // namespace varrow::internet::message2
