// restricted_convert_tool: converts what restricted_crosscheck.py asks for,
// one request per line on standard input, and prints one answer per line:
//   r CP HEXBYTES  ->  the units read, as 4-digit hex, or !error
//   w CP HEXUNITS  ->  the bytes written (units as 4-digit hex), or !error
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "varrow/unicode/conversion.h"

namespace {

int digit(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

unsigned read_hex(const std::string& text, std::size_t at, std::size_t width) {
    unsigned value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 4 | static_cast<unsigned>(digit(text[at + i]));
    return value;
}

std::string error_name(const varrow::unicode::generic& error) {
    const std::string what = error.what();
    return what.substr(0, what.find('['));
}

}  // namespace

int main() {
    std::string op;
    std::string hex;
    std::int32_t codepage = 0;
    while (std::cin >> op >> codepage >> hex) {
        using varrow::unicode::to_multibyte;
        using varrow::unicode::to_wide;
        std::string answer;
        try {
            if (op == "r") {
                std::string bytes;
                for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                    bytes.push_back(static_cast<char>(read_hex(hex, i, 2)));
                for (const char16_t unit : to_wide(bytes, codepage)) {
                    char text[8];
                    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(unit));
                    answer += text;
                }
            } else {
                std::u16string units;
                for (std::size_t i = 0; i + 3 < hex.size(); i += 4)
                    units.push_back(static_cast<char16_t>(read_hex(hex, i, 4)));
                for (const unsigned char byte : to_multibyte(units, codepage)) {
                    char text[4];
                    std::snprintf(text, sizeof text, "%02X", byte);
                    answer += text;
                }
            }
        } catch (const varrow::unicode::generic& error) {
            answer = "!" + error_name(error);
        }
        std::fputs((answer + "\n").c_str(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
