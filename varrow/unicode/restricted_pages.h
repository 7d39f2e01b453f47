#pragma once
// The restricted pages that the POSIX converter builds on the tables of 932
// and 936 (internal to the module). Like Windows, which takes neither the
// strict-input flag nor the default-character report for them, they never
// fail on content: invalid input reads as U+FFFD, one per invalid sequence,
// and a character without bytes is written as "?", the pages' default
// character.

#include <string>

namespace varrow::unicode::platform {

// 54936: GB18030, one, two or four bytes per character; every character
// has bytes, so only an unpaired surrogate (written as U+FFFD) is replaced.
std::u16string gb18030_to_wide(const std::string& bytes);
std::string gb18030_to_multibyte(const std::u16string& text);

// 50221: ISO-2022-JP (JIS X 0208 with the characters of 932 in rows 0x21 to
// 0x7E) with half-width katakana written after ESC ( I.
std::u16string iso2022jp_to_wide(const std::string& bytes);
std::string iso2022jp_to_multibyte(const std::u16string& text);

// 52936: HZ, the characters of 936 in the GB2312 rows between "~{" and "~}".
std::u16string hz_to_wide(const std::string& bytes);
std::string hz_to_multibyte(const std::u16string& text);

}  // namespace varrow::unicode::platform
