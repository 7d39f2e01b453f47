/*
 * Escapes byte by byte in one pass; reading bytes as unsigned char keeps 0x80 to 0xFF out of the
 * printable test, so escape gets them.
 */
#include "tools/chunkpack/byte_quoting.h"

namespace tarnwick::chunkpack {

std::string quote_bytes(std::string_view bytes, std::string (*escape)(unsigned char)) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += escape(c);
        }
    }
    return out + "\"";
}

}  // namespace tarnwick::chunkpack
