#include "post/report_lines.h"

#include <algorithm>
#include <type_traits>

#include "post/errors.h"
#include "post/log_cut.h"
#include "varrow/internet/smtp/smtp.h"
#include "varrow/unicode/conversion.h"

namespace tarnwick::post {

namespace {

namespace message2 = varrow::internet::message2;

// Lines longer than this many characters are kept or left out in pieces
// about this long, each ending after a character below 0x40 (a blank, a
// digit, punctuation): a boundary of the conversion and one that shows in
// the body as the same byte.
constexpr std::size_t piece_length = 4096;
constexpr char changed[] = "install.txt changed after it was read";

// One piece of the text: a line with its line feed, or part of a longer one.
struct piece {
    std::uint64_t file_begin = 0;
    std::uint64_t file_end = 0;
    std::uint64_t body_begin = 0;
    std::uint64_t body_end = 0;
    std::string_view body;
    bool ends_line = false;
};

template <typename Char>
unsigned value_of(Char c) {
    return static_cast<std::make_unsigned_t<Char>>(c);
}

// Reads the log's text again, from any chunk on, as it was read when it was
// analysed: each chunk is checked against the analysis (where it begins,
// the size of its body), so that the body offsets of the analysis hold.
class text_walker {
public:
    explicit text_walker(log_reading& log)
        : log_(log), reader_(log.file, log.encoding, log.text_end, log.body_codepage) {}

    // Reading goes on at the start of chunk `index`.
    void go_to(std::size_t index) {
        if (!reader_.seek(log_.checkpoints.at(index).file_offset)) throw log_changed(changed);
        next_index_ = index;
        have_ = false;
    }
    // The chunk that reading gives once the current one is used up.
    std::size_t next_index() const { return next_index_; }
    bool in_chunk() const { return have_ && raw_at_ < characters(); }

    // The next whole chunk; nullptr at the end of the text.
    const text_chunk* next_chunk() {
        const log_text_reader::status status = reader_.next(chunk_);
        if (status == log_text_reader::status::failed) throw log_changed(changed);
        const auto& checkpoints = log_.checkpoints;
        if (status == log_text_reader::status::end) {
            if (next_index_ != checkpoints.size()) throw log_changed(changed);
            have_ = false;
            return nullptr;
        }
        if (next_index_ >= checkpoints.size() || chunk_.begin != checkpoints[next_index_].file_offset)
            throw log_changed(changed);
        body_begin_ = checkpoints[next_index_].body_offset;
        const bool last = next_index_ + 1 == checkpoints.size();
        const std::uint64_t body_end = last ? log_.body_size : checkpoints[next_index_ + 1].body_offset;
        if (body_begin_ + chunk_.body.size() != body_end || (last && chunk_.end() != log_.text_end))
            throw log_changed(changed);
        ++next_index_;
        have_ = true;
        raw_at_ = 0;
        body_at_ = 0;
        return &chunk_;
    }

    // The next piece; false at the end of the text.
    bool next_piece(piece& p) {
        while (!in_chunk()) {
            if (!next_chunk()) return false;
        }
        if (log_.encoding == log_encoding::utf16le)
            cut(std::u16string_view(chunk_.units), 2, p);
        else
            cut(std::string_view(chunk_.raw), 1, p);
        return true;
    }

private:
    std::size_t characters() const {
        return log_.encoding == log_encoding::utf16le ? chunk_.units.size() : chunk_.raw.size();
    }

    // The next piece of the current chunk. A character below 0x40 of the
    // text is one byte below 0x40 in the body, and no other character gives
    // such a byte, so the piece's end in the body is found by counting them.
    template <typename Char>
    void cut(std::basic_string_view<Char> raw, unsigned bytes_per_character, piece& p) {
        const std::string_view body = chunk_.body;
        const std::size_t start = raw_at_;
        std::size_t end = raw.size();
        std::size_t small = 0;
        bool line = false;
        for (std::size_t i = start; i < raw.size(); ++i) {
            const unsigned c = value_of(raw[i]);
            if (c >= 0x40) continue;
            ++small;
            // Never between the CR and the LF of a line end.
            if (c == '\n' || (c != '\r' && i + 1 - start >= piece_length)) {
                end = i + 1;
                line = c == '\n';
                break;
            }
        }
        std::size_t body_end = body.size();
        if (end < raw.size() || line) {
            std::size_t seen = 0;
            std::size_t j = body_at_;
            for (; j < body.size(); ++j) {
                if (static_cast<unsigned char>(body[j]) < 0x40 && ++seen == small) break;
            }
            if (j < body.size()) {
                body_end = j + 1;
            } else {
                // A charset whose bytes do not follow the text's: the rest
                // of the chunk is one piece.
                end = raw.size();
                line = !raw.empty() && value_of(raw.back()) == '\n';
            }
        }
        p.file_begin = chunk_.begin + std::uint64_t{start} * bytes_per_character;
        p.file_end = chunk_.begin + std::uint64_t{end} * bytes_per_character;
        p.body_begin = body_begin_ + body_at_;
        p.body_end = body_begin_ + body_end;
        p.body = body.substr(body_at_, body_end - body_at_);
        p.ends_line = line;
        raw_at_ = end;
        body_at_ = body_end;
    }

    log_reading& log_;
    log_text_reader reader_;
    text_chunk chunk_;
    std::size_t next_index_ = 0;
    bool have_ = false;
    std::uint64_t body_begin_ = 0;  // of the current chunk
    std::size_t raw_at_ = 0;        // the next piece's start in the chunk's characters
    std::size_t body_at_ = 0;       // and in its body
};

// The chunk that holds file byte `offset`, or body byte `offset`.
std::size_t chunk_at(const log_reading& log, std::uint64_t offset, std::uint64_t log_checkpoint::*field) {
    const auto after = std::upper_bound(log.checkpoints.begin(), log.checkpoints.end(), offset,
                                        [field](std::uint64_t o, const log_checkpoint& c) { return o < c.*field; });
    return after == log.checkpoints.begin() ? 0 : static_cast<std::size_t>(after - log.checkpoints.begin() - 1);
}

// ASCII text in the body's charset.
std::string in_body(const log_reading& log, const std::string& ascii) {
    return varrow::unicode::to_multibyte(varrow::unicode::to_wide(ascii, varrow::unicode::direct_codepage),
                                         log.body_codepage);
}

// Where each stretch of the log lies in the body: from the start of the
// piece that holds its first byte to the end of the piece that holds its
// last.
std::vector<body_span> in_body(text_walker& walker, const log_reading& log, const std::vector<log_span>& spans) {
    std::vector<body_span> out;
    for (const log_span& s : spans) {
        walker.go_to(chunk_at(log, s.begin, &log_checkpoint::file_offset));
        body_span found{log.body_size, log.body_size};
        piece p;
        bool started = false;
        while (walker.next_piece(p)) {
            if (p.file_end <= s.begin) continue;
            if (!started) found.begin = p.body_begin;
            started = true;
            found.end = p.body_end;
            if (p.file_end >= s.end) break;
        }
        out.push_back(found);
    }
    return out;
}

std::string too_small(std::uint64_t limit) {
    return "the mail size limit of " + std::to_string(limit) + " bytes leaves no room for the report";
}

// The whole text in base64 lines.
void append_whole(std::vector<std::string>& lines, text_walker& walker, const log_reading& log) {
    lines.reserve(lines.size() + static_cast<std::size_t>(message2::base64_line_count(log.body_size)));
    message2::base64_body_lines body(lines);
    walker.go_to(0);
    while (const text_chunk* chunk = walker.next_chunk()) body.add(chunk->body);
    body.finish();
}

// The text cut to at most `most` bytes of body, in base64 lines.
void append_cut(std::vector<std::string>& lines, text_walker& walker, const log_reading& log, std::uint64_t most,
                std::uint64_t limit) {
    // Each place left out takes a marker line, perhaps with a line end in
    // front: there are at most two more such places than kept stretches.
    const std::string line_end = in_body(log, log.line_end);
    const std::uint64_t marker_size = in_body(log, cut_marker(log.text_end, limit)).size() + 2 * line_end.size();
    std::vector<log_span> failing = log.failing;
    std::uint64_t budget = 0;
    for (;;) {
        const std::uint64_t markers = (failing.size() + 3) * marker_size;
        if (most >= markers) {
            budget = most - markers;
            break;
        }
        if (failing.empty()) {
            if (most < marker_size) throw limit_too_small(too_small(limit));
            break;  // one marker for the whole log
        }
        failing.pop_back();
    }
    const std::vector<body_span> spans = spans_to_keep(log.body_size, in_body(walker, log, failing), budget);

    lines.reserve(lines.size() + static_cast<std::size_t>(message2::base64_line_count(most)));
    message2::base64_body_lines body(lines);
    std::uint64_t kept_to = 0;  // the file offset after the last piece kept
    bool at_line_start = true;
    const auto mark = [&](std::uint64_t up_to) {
        if (up_to == kept_to) return;
        if (!at_line_start) body.add(line_end);
        body.add(in_body(log, cut_marker(up_to - kept_to, limit)));
        body.add(line_end);
    };
    std::size_t s = 0;
    piece p;
    if (!spans.empty()) walker.go_to(chunk_at(log, spans.front().begin, &log_checkpoint::body_offset));
    while (s < spans.size()) {
        if (!walker.in_chunk()) {
            // Skips whole chunks that lie before the next stretch.
            const std::size_t k = chunk_at(log, spans[s].begin, &log_checkpoint::body_offset);
            if (k > walker.next_index()) walker.go_to(k);
        }
        if (!walker.next_piece(p)) break;
        while (s < spans.size() && p.body_begin >= spans[s].end) ++s;
        if (s == spans.size()) break;
        if (p.body_begin < spans[s].begin || p.body_end > spans[s].end) continue;
        mark(p.file_begin);
        body.add(p.body);
        kept_to = p.file_end;
        at_line_start = p.ends_line;
    }
    mark(log.text_end);
    body.finish();
}

}  // namespace

std::uint64_t trace_room(std::uint64_t limit) {
    return std::min<std::uint64_t>(4096, limit / 8);
}

std::vector<std::string> report_lines(const message2::message& report, log_reading& log, std::uint64_t limit) {
    std::vector<std::string> lines = report.lines();
    const std::uint64_t header = varrow::internet::smtp::message_size(lines);
    const std::uint64_t room = limit - trace_room(limit);
    text_walker walker(log);
    if (limit == 0 || header + message2::base64_lines_size(log.body_size) <= room) {
        append_whole(lines, walker, log);
    } else {
        if (header >= room) throw limit_too_small(too_small(limit));
        append_cut(lines, walker, log, message2::base64_bytes_within(room - header), limit);
    }
    return lines;
}

}  // namespace tarnwick::post
