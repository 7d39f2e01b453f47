// Code page 0 follows the user's locale settings on POSIX.
#include <gtest/gtest.h>

#include <cstdlib>

#include "varrow/unicode/conversion.h"

namespace {

using namespace varrow::unicode;

// Clears LC_ALL after each test so one test's locale does not leak into the next.
class AnsiCodepage : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("LC_ALL"); }
};

// Under the C locale, byte 0x80 becomes the euro sign and 0xE9 becomes é. A CJK ideograph has no
// byte here, so converting it throws unmappable_character.
TEST_F(AnsiCodepage, CLocaleGives1252) {
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(to_wide("\x80\xe9", 0), u"\u20ac\u00e9");
    EXPECT_EQ(to_multibyte(u"\u20ac", 0), "\x80");
    EXPECT_THROW(to_multibyte(u"\u4e2d", 0), unmappable_character);
}

TEST_F(AnsiCodepage, PseudoCodePagesFollowAUsSystem) {
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(to_wide("\x80", 3), u"\u20ac");   // the thread's ANSI code page
    EXPECT_EQ(to_wide("\xb0", 1), u"\u2591");   // OEM: 437
    EXPECT_EQ(to_wide("\xa5", 2), u"\u2022");   // Mac: 10000
    setenv("LC_ALL", "C.UTF-8", 1);
    // Under a UTF-8 locale, code page 1 reads these two bytes as one UTF-8 character rather than
    // as code page 437.
    EXPECT_EQ(to_wide("\xc3\xa9", 1), u"\u00e9");
}

TEST_F(AnsiCodepage, Utf8LocaleGives65001) {
    setenv("LC_ALL", "C.UTF-8", 1);
    // A stray 0x80 becomes U+FFFD instead of throwing.
    EXPECT_EQ(to_wide("\xc3\xa9\x80", 0), u"\u00e9\ufffd");
    EXPECT_EQ(to_multibyte(u"\u4e2d", 0), "\xe4\xb8\xad");
}

TEST_F(AnsiCodepage, UnknownLocaleFallsBackTo1252) {
    setenv("LC_ALL", "xx_YY.NOSUCH", 1);
    // An unknown locale decodes 0x80 as the euro sign, just as the C locale does.
    EXPECT_EQ(to_wide("\x80", 0), u"\u20ac");
}

}  // namespace
