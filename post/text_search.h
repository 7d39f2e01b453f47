#pragma once
// Searching text that comes in consecutive pieces, as the log is read: a
// fixed text is found also where it spans two pieces.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::post {

// Every occurrence of a fixed ASCII text (not empty) in text of bytes
// (char) or UTF-16 code units (char16_t).
template <typename Char>
class occurrences {
public:
    explicit occurrences(std::string_view pattern) : pattern_(pattern.begin(), pattern.end()) {}

    // Takes the next piece, which begins at `offset` (in characters from the
    // start of all text), and calls found(where) for each occurrence that
    // ends in it, in order; `where` is the occurrence's first character.
    template <typename Found>
    void feed(std::basic_string_view<Char> text, std::uint64_t offset, Found found) {
        const std::size_t keep = pattern_.size() - 1;
        if (!tail_.empty()) {
            // Occurrences that begin in the earlier pieces.
            std::basic_string<Char> joined = tail_;
            joined.append(text.substr(0, keep));
            for (std::size_t p = joined.find(pattern_); p != joined.npos && p < tail_.size();
                 p = joined.find(pattern_, p + 1))
                found(offset - tail_.size() + p);
        }
        for (std::size_t p = text.find(pattern_); p != text.npos; p = text.find(pattern_, p + 1))
            found(offset + p);
        if (text.size() >= keep) {
            tail_.assign(text.substr(text.size() - keep));
        } else {
            tail_.append(text);
            if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
        }
    }

private:
    std::basic_string<Char> pattern_;
    std::basic_string<Char> tail_;  // the last pattern_.size() - 1 characters fed
};

}  // namespace tarnwick::post
