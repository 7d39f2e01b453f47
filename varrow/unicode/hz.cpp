// HZ (52936) on top of the 936 tables: between "~{" and "~}" each pair of
// bytes 0x21..0x7E stands for the GB2312 pair with the high bits set, read
// as 936 reads it; the lead stays within the GB2312 rows (0x21..0x77). In
// ASCII "~~" is "~"; "~" and a line feed continue the line and read as
// nothing. Controls and the space read as themselves in both modes.
//
// Invalid input reads as U+FFFD: a byte above 0x7F, a "~" that starts no
// escape, a broken pair or one without a character. The byte after such a
// "~" or broken pair is read again.
//
// Writing switches modes only where needed and ends in ASCII; a character
// outside the GB2312 rows of 936 is written as "?".
#include "varrow/unicode/code_tables.h"
#include "varrow/unicode/restricted_pages.h"

namespace varrow::unicode::platform {

namespace {

constexpr char16_t replacement = 0xFFFD;

const table_page& gbk() {
    static const table_page* page = find_table(936);
    return *page;
}

bool is_lead(unsigned byte) { return byte >= 0x21 && byte <= 0x77; }
bool is_trail(unsigned byte) { return byte >= 0x21 && byte <= 0x7E; }

}  // namespace

std::u16string hz_to_wide(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    bool gb = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const unsigned next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        if (byte >= 0x80) {
            text.push_back(replacement);
        } else if (byte == '~') {
            if (next == '~' && !gb) text.push_back(u'~');
            else if (next == '{') gb = true;
            else if (next == '}') gb = false;
            else if (next != '\n') {
                text.push_back(replacement);
                continue;
            }
            ++i;
        } else if (!gb || byte < 0x21 || byte == 0x7F) {
            text.push_back(byte);
        } else if (is_lead(byte) && i + 1 < bytes.size() && is_trail(next)) {
            const char16_t unit = table_read(gbk(), (byte | 0x80) << 8 | (next | 0x80));
            text.push_back(unit == no_character ? replacement : unit);
            ++i;
        } else {
            text.push_back(replacement);
        }
    }
    return text;
}

std::string hz_to_multibyte(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    bool gb = false;
    for (const char16_t unit : text) {
        const long code = unit < 0x80 ? -1 : table_write(gbk(), unit);
        if (code > 0xFF && is_lead((code >> 8) & 0x7F) && (code >> 8) >= 0xA1 &&
            (code & 0xFF) >= 0xA1 && (code & 0xFF) <= 0xFE) {
            if (!gb) bytes += "~{";
            gb = true;
            bytes.push_back(static_cast<char>((code >> 8) & 0x7F));
            bytes.push_back(static_cast<char>(code & 0x7F));
            continue;
        }
        if (gb) bytes += "~}";
        gb = false;
        if (unit == u'~') bytes += "~~";
        else bytes.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    if (gb) bytes += "~}";
    return bytes;
}

}  // namespace varrow::unicode::platform
