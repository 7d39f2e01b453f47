// GB18030 (54936), ISO-2022-JP (50221) and HZ (52936): restricted pages, so
// the converter neither fails on invalid input nor reports unmappable
// characters. Invalid input reads as U+FFFD (one per invalid sequence) and a
// character without bytes is written as "?", the pages' default character,
// as Windows documents for conversions without the strictness flag.
//
// The cases are those of Windows. Wine 8 lacks these pages: there each
// test says so and skips (the golden files mark the pages unsupported).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "golden_files.h"
#include "sampled_text.h"
#include "varrow/unicode/charset.h"
#include "varrow/unicode/conversion.h"

namespace {

using namespace varrow::unicode;

bool platform_has(std::int32_t codepage) {
    try {
        to_wide("A", codepage);
        return true;
    } catch (const invalid_codepage&) {
        return false;
    }
}

#define REQUIRE_PAGE(cp)                                                                  \
    if (!platform_has(cp)) {                                                              \
        ASSERT_TRUE(tw_test::windows_build) << "the POSIX converter lacks code page " << cp; \
        GTEST_SKIP() << "this Windows (Wine 8) lacks code page " << cp                    \
                     << "; the cases hold for Windows";                                   \
    }

std::string hex(const std::string& bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        out += "0123456789ABCDEF"[byte >> 4];
        out += "0123456789ABCDEF"[byte & 15];
        out += ' ';
    }
    return out;
}

std::string hex(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) {
        for (int shift = 12; shift >= 0; shift -= 4) out += "0123456789ABCDEF"[(unit >> shift) & 15];
        out += ' ';
    }
    return out;
}

// Bytes and text that convert into each other both ways.
struct both_ways {
    std::string bytes;
    std::u16string text;
};

// Bytes that read as `text`, and text written as `bytes`, one way only.
struct one_way {
    std::string from;
    std::u16string text;
};
struct write_way {
    std::u16string text;
    std::string bytes;
};

void check(std::int32_t cp, const std::vector<both_ways>& both, const std::vector<one_way>& reads,
           const std::vector<write_way>& writes) {
    for (const auto& c : both) {
        SCOPED_TRACE(hex(c.bytes));
        EXPECT_EQ(hex(to_wide(c.bytes, cp)), hex(c.text));
        EXPECT_EQ(hex(to_multibyte(c.text, cp)), hex(c.bytes));
    }
    for (const auto& c : reads) {
        SCOPED_TRACE(hex(c.from));
        EXPECT_EQ(hex(to_wide(c.from, cp)), hex(c.text));
    }
    for (const auto& c : writes) {
        SCOPED_TRACE(hex(c.text));
        EXPECT_EQ(hex(to_multibyte(c.text, cp)), hex(c.bytes));
    }
}

TEST(UnicodeRestrictedPages, Gb18030Cases) {
    REQUIRE_PAGE(54936);
    check(54936,
          {
              {"A\xd6\xd0", u"A\u4e2d"},
              // Pairs that read differently from 936.
              {"\xa2\xe3", u"\u20ac"},
              {"\xfe\x50\xa9\x8a", u"\u2e81\u2ff0"},
              // The 2000 edition, which Windows keeps: A8BC is a private-use
              // unit and U+1E3F takes four bytes.
              {"\xa8\xbc\x81\x35\xf4\x37", u"\ue7c7\u1e3f"},
              // Four bytes: the first and last of the basic plane, one in the
              // middle of a run, and the private-use unit 936 gives to A2E3.
              {"\x81\x30\x81\x30", u"\u0080"},
              {"\x84\x31\xa4\x39", u"\uffff"},
              {"\x81\x39\xee\x39", u"\u3400"},
              {"\x83\x36\xc7\x39", u"\ue76c"},
              // Other planes, from 90 30 81 30 on.
              {"\x90\x30\x81\x30", u"\U00010000"},
              {"\x95\x32\x82\x36", u"\U00020000"},
              {"\xe3\x32\x9a\x35", u"\U0010FFFF"},
          },
          {
              // Invalid input reads as U+FFFD, one per sequence; the bytes
              // after a broken lead are read again.
              {"\x80" "A\xff", u"\ufffd" "A\ufffd"},
              {"A\x81", u"A\ufffd"},
              {"\x81\x30" "A", u"\ufffd" "0A"},
              {"\x81\x30\x81", u"\ufffd" "0\ufffd"},
              {"\x81\xff" "A", u"\ufffd\ufffd" "A"},
              // Four well-formed bytes without a character: one U+FFFD.
              {"\x84\x31\xa5\x30" "A", u"\ufffd" "A"},
              {"\xe3\x32\x9a\x36", u"\ufffd"},
              {"\xfe\x39\xfe\x39", u"\ufffd"},
          },
          {
              // An unpaired surrogate is written as U+FFFD.
              {u"\xd800" "A\xdc00", "\x84\x31\xa4\x37" "A\x84\x31\xa4\x37"},
              {u"\xdbff\xdfff", "\xe3\x32\x9a\x35"},
          });
}

TEST(UnicodeRestrictedPages, Gb18030RoundTripsAllOfUnicode) {
    REQUIRE_PAGE(54936);
    const std::u16string text = sampled_unicode(1, 0x10000, 13);
    const std::string bytes = to_multibyte(text, 54936);
    EXPECT_EQ(to_wide(bytes, 54936), text);
    // No byte of a pair or of four bytes is 0x3F: only U+003F is written as "?".
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '?'), 1);
}

TEST(UnicodeRestrictedPages, Iso2022jpCases) {
    REQUIRE_PAGE(50221);
    check(50221,
          {
              {"A\x1b$B0!\x1b(B", u"A\u4e9c"},
              {"\x1b$B0!0!\x1b(B\n", u"\u4e9c\u4e9c\n"},
              // The mappings of 932: a wave dash that is a full-width tilde,
              // NEC row 13, an NEC-selected IBM kanji.
              {"\x1b$B!A-!y!\x1b(B", u"\uff5e\u2460\u7e8a"},
              // Half-width katakana after ESC ( I.
              {"\x1b(I12\x1b(B", u"\uff71\uff72"},
              {"\x1b(I1\x1b$B0!\x1b(BA", u"\uff71\u4e9cA"},
          },
          {
              // ESC ( J reads as ASCII; ESC $ @ is the older two-byte set.
              {"\x1b(J\\~", u"\\~"},
              {"\x1b$@0!\x1b(B", u"\u4e9c"},
              // Controls read as themselves in the two-byte set.
              {"\x1b$B0!\n0!", u"\u4e9c\n\u4e9c"},
              // An unknown escape is text.
              {"\x1b" "xA\x1b(", u"\x1b" "xA\x1b("},
              // Invalid input reads as U+FFFD.
              {"\xa1" "A", u"\ufffd" "A"},
              {"\x1b$B0", u"\ufffd"},
              {"\x1b$B0\x01", u"\ufffd\x01"},
              {"\x1b$B\"/", u"\ufffd"},
              {"\x1b(I`", u"\ufffd"},
          },
          {
              // IBM codes of 932 (lead FA) are written as their NEC duplicates.
              {u"\u2170\u2160", "\x1b$B|q-5\x1b(B"},
              // Characters without a JIS code are written as "?", in ASCII.
              {u"\u4e9c\u00e9\u4e9c", "\x1b$B0!\x1b(B?\x1b$B0!\x1b(B"},
              {u"\U0001F600\xd800\ue000", "????"},
          });
}

TEST(UnicodeRestrictedPages, HzCases) {
    REQUIRE_PAGE(52936);
    check(52936,
          {
              {"A~{VP~}", u"A\u4e2d"},
              {"~{VPVP~}\n~{VP~}~~", u"\u4e2d\u4e2d\n\u4e2d~"},
              // The mappings of 936 within the GB2312 rows.
              {"~{!$!*~}", u"\u00b7\u2014"},
              {"~{0~~}", u"\u5265"},
          },
          {
              // "~" and a line feed read as nothing; "~}" in ASCII changes nothing.
              {"a~\nb~}c", u"abc"},
              {"~{VP\nVP~}", u"\u4e2d\n\u4e2d"},
              // Invalid input reads as U+FFFD.
              {"~xA", u"\ufffd" "xA"},
              {"\x80~", u"\ufffd\ufffd"},
              {"~{V", u"\ufffd"},
              {"~{~~~}", u"\ufffd\ufffd"},
              {"~{x!~}", u"\ufffd\u3013\ufffd"},
          },
          {
              // Characters outside the GB2312 rows of 936 are written as "?".
              {u"\u4e2d\u20ac\u00ff", "~{VP~}??"},
              {u"\xd800", "?"},
          });
}

// Input that reads as no unit at all is a failure without a known reason,
// as on Windows, where the conversion reports no output.
TEST(UnicodeRestrictedPages, InputWithoutAnyCharacterFails) {
    for (const auto& [cp, bytes] : std::vector<std::pair<std::int32_t, std::string>>{
             {50221, "\x1b$B\x1b(B"}, {50221, "\x1b(I"}, {52936, "~{~}"}, {52936, "~\n"}}) {
        SCOPED_TRACE(hex(bytes));
        REQUIRE_PAGE(cp);
        try {
            to_wide(bytes, cp);
            ADD_FAILURE() << "no failure";
        } catch (const generic& error) {
            EXPECT_STREQ(error.what(), "unicode[]");
        }
    }
}

TEST(UnicodeRestrictedPages, EveryWrittenCharacterReadsBack) {
    for (const std::int32_t cp : {50221, 52936}) {
        SCOPED_TRACE(cp);
        REQUIRE_PAGE(cp);
        std::u16string written;
        for (char32_t unit = 0x80; unit < 0x10000; ++unit) {
            const std::u16string one(1, static_cast<char16_t>(unit));
            if (to_multibyte(one, cp) != "?") written += one;
        }
        EXPECT_GT(written.size(), 7000u);
        EXPECT_EQ(hex(to_wide(to_multibyte(written, cp), cp)), hex(written));
    }
}

TEST(UnicodeRestrictedPages, CharsetNamesReachThePages) {
    for (const char* name : {"GB18030", "ISO-2022-JP", "csISO2022JP", "HZ-GB-2312"})
        REQUIRE_PAGE(codepage_of(name));
    EXPECT_EQ(to_wide("\x95\x32\x82\x36", codepage_of("GB18030")), u"\U00020000");
    EXPECT_EQ(to_wide("\x1b$B0!\x1b(B", codepage_of("ISO-2022-JP")), u"\u4e9c");
    EXPECT_EQ(to_multibyte(u"\u4e2d", codepage_of("HZ-GB-2312")), "~{VP~}");
}

// Pages that convert only on Windows: no public definition matches its
// tables, so the POSIX converter does not know them.
TEST(UnicodeRestrictedPages, PagesOnlyWindowsConverts) {
    if (tw_test::windows_build)
        GTEST_SKIP() << "Windows converts these pages itself (Wine 8 lacks them); "
                        "only the POSIX converter refuses them";
    for (const std::int32_t cp : {20000, 20002, 29001, 57002, 57006, 57011}) {
        SCOPED_TRACE(cp);
        EXPECT_THROW(to_wide("A", cp), invalid_codepage);
        EXPECT_THROW(to_multibyte(u"A", cp), invalid_codepage);
    }
}

}  // namespace
