#include "post/subject_analysis.h"

#include <algorithm>

#include "varrow/variant.h"

namespace tarnwick::post {

namespace {

constexpr std::size_t web_marker_length = 4;       // "web/"
constexpr std::size_t version_marker_length = 17;  // "ProductVersion = "
constexpr std::size_t error_marker_length = 17;    // "dialog SetupError"
constexpr std::size_t most_digits = 11;            // 10^10 already clamps

// The white space that the decimal reading skips.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Records where the first occurrence begins.
auto first_into(std::optional<std::uint64_t>& at) {
    return [&at](std::uint64_t where) {
        if (!at) at = where;
    };
}

}  // namespace

void decimal_field::feed(std::string_view text, std::uint64_t offset, std::uint64_t field_start) {
    if (field_start >= offset + text.size()) return;
    for (std::size_t i = static_cast<std::size_t>(std::max(field_start, offset) - offset);
         i < text.size() && stage_ != stage::decided; ++i) {
        const char c = text[i];
        if (end_ >= 0 && c == static_cast<char>(end_)) {
            stage_ = stage::decided;
        } else if (c == '.' && dots_left_ > 0) {
            --dots_left_;  // as if removed from the field before reading
        } else if (stage_ == stage::blanks && is_space(c)) {
        } else if (stage_ == stage::blanks && (c == '+' || c == '-')) {
            negative_ = c == '-';
            stage_ = stage::digits;
        } else if (is_digit(c)) {
            stage_ = stage::digits;
            if ((!digits_.empty() || c != '0') && digits_.size() < most_digits) digits_ += c;
        } else {
            stage_ = stage::decided;
        }
    }
}

std::int32_t decimal_field::value() const {
    // The same reading as the whole field's, so the clamping is the same.
    return varrow::variant(std::string(negative_ ? "-" : "") + (digits_.empty() ? "0" : digits_)).as_integer();
}

void subject_analysis::feed(std::string_view text) {
    const std::uint64_t offset = offset_;
    // The "ProductVersion = " line counts only when "web/" is nowhere.
    if (!web_at_) {
        web_marker_.feed(text, offset, first_into(web_at_));
        if (!version_at_) version_marker_.feed(text, offset, first_into(version_at_));
        if (version_at_) version_field_.feed(text, offset, *version_at_ + version_marker_length);
    }
    if (web_at_) web_field_.feed(text, offset, *web_at_ + web_marker_length);

    if (!error_at_) error_marker_.feed(text, offset, first_into(error_at_));
    if (error_at_ && !error_decided_) {
        // The first dot from one character past the marker's end; the number
        // is the four characters in front of it, which lie at or after the
        // marker's start, so they are in this piece or among the last four.
        const std::uint64_t from = *error_at_ + error_marker_length + 1;
        if (from < offset + text.size()) {
            const auto start = static_cast<std::size_t>(std::max(from, offset) - offset);
            if (const std::size_t dot = text.find('.', start); dot != text.npos) {
                const std::string before = dot >= 4 ? std::string(text.substr(dot - 4, 4))
                                                    : last_four_ + std::string(text.substr(0, dot));
                error_ = varrow::variant(before.substr(before.size() - 4)).as_integer();
                error_decided_ = true;
            }
        }
    }

    last_four_.append(text.substr(text.size() > 4 ? text.size() - 4 : 0));
    if (last_four_.size() > 4) last_four_.erase(0, last_four_.size() - 4);
    offset_ += text.size();
}

std::int32_t subject_analysis::product_number() const {
    if (web_at_) return web_field_.value();
    if (version_at_) return version_field_.value();
    return 0;
}

}  // namespace tarnwick::post
