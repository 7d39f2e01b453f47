/*
 * Scans a log piece by piece for three kinds of failing lines and records where they lie in file
 * bytes. feed cuts the stream into stretches, each a line through its line feed or longest_line
 * characters of a longer one. It holds in line_ only a stretch begun in an earlier piece, and
 * hands each finished stretch to look_at. look_at keeps the stretch's span under every kind it
 * matches until that kind is full. finish looks at a last unterminated stretch and merges the
 * kinds.
 */
#include "post/failing_lines.h"

#include <algorithm>

#include "varrow/text.h"

namespace tarnwick::post {

namespace {

template <typename Char>
std::basic_string<Char> widened(std::string_view ascii) {
    return std::basic_string<Char>(ascii.begin(), ascii.end());
}

template <typename Char>
bool is_digit(Char c) {
    return c >= Char('0') && c <= Char('9');
}

template <typename Char>
bool is_word(Char c) {
    return is_digit(c) || (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z')) || c == Char('_');
}

// True when `text` holds one of the words that introduce an exit code as a
// whole word, in any letter case.
template <typename Char>
bool has_exit_word(std::basic_string_view<Char> text) {
    static constexpr std::string_view words[] = {"return", "returning", "exit", "code", "status"};
    for (std::size_t i = 0; i < text.size();) {
        if (!is_word(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        std::string word;
        for (; j < text.size() && is_word(text[j]); ++j) {
            // Setting bit 0x20 lowers ASCII letters; the word stops growing at ten characters and
            // the check below rejects any word over nine, so longer words such as "exitcodes"
            // never match.
            if (word.size() <= 9) word += static_cast<char>(text[j] | 0x20);
        }
        if (j - i <= 9 && std::find(std::begin(words), std::end(words), word) != std::end(words)) return true;
        i = j;
    }
    return false;
}

}  // namespace

template <typename Char>
failing_lines<Char>::failing_lines(std::int32_t exit_code, unsigned bytes_per_character)
    : bytes_per_character_(bytes_per_character),
      setup_error_(widened<Char>("dialog SetupError")),
      return_value_(widened<Char>("Return value 3")),
      exit_code_(widened<Char>(varrow::format_text("%i", exit_code))) {}

template <typename Char>
void failing_lines<Char>::feed(view text) {
    for (std::size_t i = 0; i < text.size();) {
        // With 4000 characters held from earlier pieces, only the next 96 are searched for a line
        // feed, and without one the stretch ends there.
        const std::size_t room = longest_line - line_.size();
        const std::size_t lf = text.substr(i, room).find(Char('\n'));
        // Decided once, at the first line feed; the character before it may end the previous
        // piece, which is why last_ is kept.
        if (lf != view::npos && !crlf_) crlf_ = (i + lf > 0 ? text[i + lf - 1] : last_) == Char('\r');
        std::size_t stop;  // where the stretch ends in this piece, or npos
        if (lf != view::npos)
            stop = i + lf + 1;
        else if (text.size() - i >= room)
            stop = i + room;
        else
            stop = view::npos;
        if (stop == view::npos) {
            line_.append(text.substr(i));
            break;
        }
        const std::uint64_t end = line_begin_ + line_.size() + (stop - i);
        // A stretch wholly inside this piece is looked at in place, not copied.
        if (line_.empty()) {
            look_at(text.substr(i, stop - i), line_begin_, end);
        } else {
            line_.append(text.substr(i, stop - i));
            look_at(line_, line_begin_, end);
            line_.clear();
        }
        line_begin_ = end;
        i = stop;
    }
    if (!text.empty()) last_ = text.back();
}

template <typename Char>
void failing_lines<Char>::look_at(view line, std::uint64_t begin, std::uint64_t end) {
    const bool wanted[] = {found_[0].size() < most_per_kind, found_[1].size() < most_per_kind,
                           found_[2].size() < most_per_kind};
    if (!wanted[0] && !wanted[1] && !wanted[2]) return;
    // In UTF-16, characters [10, 25) become file bytes [20, 50).
    const log_span span{begin * bytes_per_character_, end * bytes_per_character_};
    if (wanted[0] && line.find(setup_error_) != view::npos) found_[0].push_back(span);
    if (wanted[1]) {
        for (std::size_t p = line.find(return_value_); p != view::npos; p = line.find(return_value_, p + 1)) {
            const std::size_t after = p + return_value_.size();
            // "Return value 30" is passed over, while a later occurrence in the same line is still
            // tried.
            if (after == line.size() || !is_word(line[after])) {
                found_[1].push_back(span);
                break;
            }
        }
    }
    if (wanted[2] && gives_exit_code(line)) found_[2].push_back(span);
}

template <typename Char>
bool failing_lines<Char>::gives_exit_code(view line) const {
    // exit_code_ holds the code in decimal, with its sign when negative; for exit code 5 the
    // checks below skip "15", "-5" and "50".
    for (std::size_t p = line.find(exit_code_); p != view::npos; p = line.find(exit_code_, p + 1)) {
        // A number of its own: no digit or minus sign in front, no digit after.
        if (p > 0 && (is_digit(line[p - 1]) || line[p - 1] == Char('-'))) continue;
        const std::size_t after = p + exit_code_.size();
        if (after < line.size() && is_digit(line[after])) continue;
        // The word may stand anywhere before the number, as in "exit code: 5".
        if (has_exit_word(line.substr(0, p))) return true;
    }
    return false;
}

template <typename Char>
std::vector<log_span> failing_lines<Char>::finish() {
    // A last stretch without a line feed has not been looked at yet.
    if (!line_.empty()) {
        const std::uint64_t end = line_begin_ + line_.size();
        look_at(line_, line_begin_, end);
        line_.clear();
        line_begin_ = end;
    }
    std::vector<log_span> lines;
    // With kinds holding [A, B], [A] and [C], this gives A, C, B; the second A is dropped, as one
    // line may match several kinds.
    for (std::size_t rank = 0; rank < most_per_kind; ++rank) {
        for (const auto& kind : found_) {
            if (rank < kind.size() && std::find(lines.begin(), lines.end(), kind[rank]) == lines.end())
                lines.push_back(kind[rank]);
        }
    }
    return lines;
}

template <typename Char>
std::string failing_lines<Char>::line_end() const {
    return crlf_.value_or(true) ? "\r\n" : "\n";
}

template class failing_lines<char>;
template class failing_lines<char16_t>;

}  // namespace tarnwick::post
