/*
 * Implements the byte-text helpers: printf-style formatting through the platform formatter, with a
 * buffer grown until the output fits, plus ASCII-only case changes, comparison, replacement and
 * splitting.
 */
#include "varrow/text.h"

#include <cstdarg>
#include <vector>

#include "varrow/text_platform.h"

namespace varrow {

std::string format_text(const char* format, ...) {
    std::vector<char> buffer(1024);
    for (;;) {
        va_list args;
        // The argument list is started afresh for each try, since one formatting pass uses up a
        // va_list.
        va_start(args, format);
        const int written = platform::format_into(buffer.data(), buffer.size(), format, args);
        va_end(args);
        // A negative count (older runtimes) or a count that does not fit
        // means the output was cut: double and format again.
        if (written >= 0 && static_cast<std::size_t>(written) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(written));
        // With no count to go by, growth stops past 2^30 bytes and the result is empty; a known
        // count keeps doubling, so 1500 in 1024 bytes fits in 2048 on the next pass.
        if (written < 0 && buffer.size() > (std::size_t{1} << 30)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool iequals(std::string_view a, std::string_view b) { return to_lower(a) == to_lower(b); }

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    if (from.empty()) return out;
    std::size_t pos = 0;
    while ((pos = out.find(from, pos)) != std::string::npos) {
        out.replace(pos, from.size(), to);
        // Skipping past the inserted text keeps `to` from being searched again: replacing "a" by
        // "aa" in "aa" gives "aaaa".
        pos += to.size();
    }
    return out;
}

std::vector<std::string> split_any(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (separators.find(text[i]) != std::string_view::npos) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is taken after the loop, so "a,,b" split at "," gives "a", "", "b", and empty
    // text gives one empty piece.
    pieces.emplace_back(text.substr(start));
    return pieces;
}

}  // namespace varrow
