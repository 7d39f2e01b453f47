/*
 * POSIX forms of the report tool's platform calls. dotted_ipv4_address asks getaddrinfo for IPv4
 * entries only and returns the first that inet_ntop can print. ansi_copy converts the whole part
 * at once and returns that when it fits the room. When it does not fit, or the conversion fails,
 * it rebuilds the text one character at a time.
 */
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "post/platform.h"
#include "varrow/internet/address/resolver.h"
#include "varrow/unicode/conversion.h"

namespace tarnwick::post::platform {

std::string dotted_ipv4_address(const std::string& host) noexcept {
    try {
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        addrinfo* raw = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0 || !raw) return {};
        const varrow::internet::address::resolver::addrinfo_list list(raw);
        for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
            // Entries too short for a sockaddr_in are skipped, since the memcpy below reads a
            // whole sockaddr_in.
            if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
            sockaddr_in address;
            std::memcpy(&address, entry->ai_addr, sizeof address);
            char dotted[INET_ADDRSTRLEN] = {};
            if (!inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted)) return {};
            return dotted;
        }
        return {};
    } catch (...) {
        return {};
    }
}

std::string ansi_copy(std::u16string_view text, std::size_t room, bool& complete) {
    complete = true;
    const std::u16string part(text);
    try {
        std::string converted = varrow::unicode::to_multibyte(part, 0);
        // A whole conversion that is larger than the room falls through to the loop, which keeps
        // the longest prefix that fits.
        if (converted.size() <= room) return converted;
    } catch (const varrow::unicode::generic&) {
    }
    // Character by character, putting "?" for what the code page lacks, as
    // the Windows conversion does with its default character, and stopping
    // before a character that does not fit whole. A surrogate pair stays
    // together.
    std::string converted;
    for (std::size_t i = 0; i < part.size();) {
        std::size_t n = 1;
        // A high surrogate followed by a low one is converted as one character (n = 2). A lone
        // surrogate is converted alone and becomes "?" if rejected.
        if (part[i] >= 0xD800 && part[i] < 0xDC00 && i + 1 < part.size() && part[i + 1] >= 0xDC00 &&
            part[i + 1] < 0xE000)
            n = 2;
        std::string bytes;
        try {
            bytes = varrow::unicode::to_multibyte(part.substr(i, n), 0);
        } catch (const varrow::unicode::generic&) {
            bytes = "?";
        }
        // For example, with room 5, 4 bytes kept and a 2-byte next character, 6 > 5: the loop
        // stops, returns the 4 bytes and reports incomplete.
        if (converted.size() + bytes.size() > room) {
            complete = false;
            break;
        }
        converted += bytes;
        i += n;
    }
    return converted;
}

}  // namespace tarnwick::post::platform
