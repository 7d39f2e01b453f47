#pragma once
// Finding the lines of a setup log that show where the setup failed, while
// the log streams past, so that a log cut to fit a mail size limit keeps
// them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::post {

// A stretch of the log: file bytes [begin, end).
struct log_span {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool operator==(const log_span&) const = default;
};

// The failing lines of a log in ANSI bytes (char) or UTF-16 code units
// (char16_t), of three kinds: lines with "dialog SetupError" (the setup
// error of the subject), lines with "Return value 3" (an action that
// failed), and lines that give the exit code (a whole word return,
// returning, exit, code or status, then the exit code as a number of its
// own, in any letter case). The first three of each kind are kept. A line
// is the text up to and including its line feed; lines longer than
// longest_line characters are looked at in stretches of that many.
// Raises nothing but std::bad_alloc.
template <typename Char>
class failing_lines {
public:
    static constexpr std::size_t most_per_kind = 3;
    static constexpr std::size_t longest_line = 4096;

    // bytes_per_character: 1 for ANSI text, 2 for UTF-16, to give spans in
    // file bytes.
    failing_lines(std::int32_t exit_code, unsigned bytes_per_character);

    // The next piece of the text.
    void feed(std::basic_string_view<Char> text);
    // After the last piece: the lines found, most telling first (the first
    // line of each kind, then the second of each...), each line once, in
    // file bytes.
    std::vector<log_span> finish();
    // The log's own line end: "\r\n" when its first line feed follows a
    // carriage return or when it has no line feed, otherwise "\n".
    std::string line_end() const;

private:
    using view = std::basic_string_view<Char>;
    // Looks at one line (or stretch) of characters [begin, end).
    void look_at(view line, std::uint64_t begin, std::uint64_t end);
    bool gives_exit_code(view line) const;

    unsigned bytes_per_character_;
    std::basic_string<Char> setup_error_, return_value_, exit_code_;
    std::array<std::vector<log_span>, 3> found_;
    std::basic_string<Char> line_;  // the current stretch's characters from earlier pieces
    std::uint64_t line_begin_ = 0;  // where the current stretch begins, in characters
    Char last_ = 0;                 // the last character fed
    std::optional<bool> crlf_;
};

extern template class failing_lines<char>;
extern template class failing_lines<char16_t>;

}  // namespace tarnwick::post
