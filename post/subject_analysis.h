#pragma once
// The two numbers of the report's subject that come from the log, found
// while the analysis text streams past: no more than a few characters of
// it are kept, whatever the log's size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "post/text_search.h"

namespace tarnwick::post {

// A decimal field read from its start as decimal_value() reads it: leading
// white space, an optional sign, digits up to the first other character.
// Keeps only what decides the value (the sign and at most 11 digits after
// leading zeros: more clamp alike).
class decimal_field {
public:
    // end_character: the character that ends the field (-1 for none);
    // dropped_dots: how many of the field's first dots are removed before it
    // is read.
    decimal_field(int end_character, int dropped_dots) : end_(end_character), dots_left_(dropped_dots) {}

    // Reads the characters of `text`, which begins at `offset`, from
    // `field_start` on, until the value is decided.
    void feed(std::string_view text, std::uint64_t offset, std::uint64_t field_start);
    bool decided() const { return stage_ == stage::decided; }
    std::int32_t value() const;

private:
    enum class stage { blanks, digits, decided };
    stage stage_ = stage::blanks;
    int end_;
    int dots_left_;
    bool negative_ = false;
    std::string digits_;
};

// product_number() and setup_error_number() of the analysis text fed so far
// (see log_analysis.h); the text may come in pieces of any size.
class subject_analysis {
public:
    void feed(std::string_view text);
    std::int32_t product_number() const;
    std::int32_t setup_error_number() const { return error_; }

private:
    std::uint64_t offset_ = 0;  // of the next piece
    occurrences<char> web_marker_{"web/"};
    occurrences<char> version_marker_{"ProductVersion = "};
    occurrences<char> error_marker_{"dialog SetupError"};
    std::optional<std::uint64_t> web_at_, version_at_, error_at_;
    decimal_field web_field_{'/', 0};
    decimal_field version_field_{'\n', 2};
    bool error_decided_ = false;
    std::int32_t error_ = 0;
    std::string last_four_;  // the last four characters fed
};

}  // namespace tarnwick::post
