#include "varrow/internet/smtp/smtp.h"
#include "varrow/text.h"

namespace varrow::internet::smtp {

namespace {

// The limit of a SIZE parameter: decimal digits alone, above 0 and within
// 64 bits; anything else gives no limit, and the server's own check stays
// the only one.
std::optional<std::uint64_t> size_limit_of(std::string_view parameter) {
    while (!parameter.empty() && parameter.front() == ' ') parameter.remove_prefix(1);
    while (!parameter.empty() && parameter.back() == ' ') parameter.remove_suffix(1);
    if (parameter.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : parameter) {
        if (digit < '0' || digit > '9') return std::nullopt;
        const auto added = static_cast<std::uint64_t>(digit - '0');
        if (value > (UINT64_MAX - added) / 10) return std::nullopt;
        value = value * 10 + added;
    }
    if (value == 0) return std::nullopt;
    return value;
}

}  // namespace

server_extensions read_extensions(const reply_texts& ehlo_reply) {
    server_extensions found;
    // The first text is the server's name and greeting, not a keyword.
    for (std::size_t i = 1; i < ehlo_reply.size(); ++i) {
        const std::string_view text = ehlo_reply[i];
        const std::size_t blank = text.find(' ');
        const std::string_view keyword = text.substr(0, blank);
        if (iequals(keyword, "STARTTLS")) {
            found.starttls = true;
        } else if (iequals(keyword, "SIZE")) {
            found.size = true;
            found.size_limit = blank == std::string_view::npos ? std::nullopt : size_limit_of(text.substr(blank));
        }
    }
    return found;
}

std::uint64_t message_size(const message_lines& lines) {
    std::uint64_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    return size;
}

}  // namespace varrow::internet::smtp
