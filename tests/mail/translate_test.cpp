/*
 * Tests the varrow translate codecs: base64, hex, quoted-printable, and the general encode_bits /
 * decode_bits packers. The packers write fixed-width symbols through an alphabet and read them
 * back through a value table. Encoders are compared against a bit-string reference and a 32-bit
 * accumulator for every length up to a bound. Error cases check that the base64 decoder skips
 * unknown bytes, and that hex and quoted-printable throw invalid_codeword naming the offending
 * byte as 0xHH. Widths outside 1 to 8 throw generic before anything is written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include "varrow/coding/translate.h"

namespace {

using namespace varrow::coding::translate;

std::string all_byte_values() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

struct pair_case {
    std::string bytes;
    std::string text;
};

// RFC 4648, section 10.
TEST(Base64, Rfc4648Vectors) {
    const pair_case cases[] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_base64(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(from_base64(c.text), c.bytes) << c.text;
    }
}

// to_hex writes lower-case digits, while from_hex reads both cases.
TEST(Hex, Rfc4648VectorsInBothCases) {
    const pair_case cases[] = {
        {"", ""},           {"f", "66"},           {"fo", "666f"},           {"foo", "666f6f"},
        {"foob", "666f6f62"}, {"fooba", "666f6f6261"}, {"foobar", "666f6f626172"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_hex(c.bytes), c.text);
        EXPECT_EQ(from_hex(c.text), c.bytes);
        std::string upper = c.text;
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(from_hex(upper), c.bytes) << upper;
    }
    EXPECT_EQ(to_hex("\xAB"), "ab");
    EXPECT_EQ(from_hex("AB"), "\xAB");
}

// The encoders take whole groups on a straight path and the rest through
// the general bit loop; compare both against a plain bit-string reference
// for every length up to a few groups.
std::string reference_encode(const std::string& bytes, const char* alphabet, unsigned w) {
    // Bytes become bits, most significant first, padded with zero bits to a multiple of w, and
    // each w-bit group indexes the alphabet. For example, 'f' (0x66) with w 6 gives 011001 and 10
    // padded to 100000, so symbols 25 and 32, the "Zg" of "Zg==".
    std::string bits;
    for (unsigned char b : bytes)
        for (int i = 7; i >= 0; --i) bits.push_back(((b >> i) & 1) ? '1' : '0');
    while (bits.size() % w != 0) bits.push_back('0');
    std::string out;
    for (std::size_t i = 0; i < bits.size(); i += w) out.push_back(alphabet[std::stoul(bits.substr(i, w), nullptr, 2)]);
    return out;
}

TEST(EncodeBits, MatchesBitStringReferenceForEveryLength) {
    // A permutation of all byte values as the alphabet for widths up to 8,
    // and the value table that reads it back.
    std::string alphabet;
    // value_table maps each symbol byte back to its value; not_a_symbol marks every byte the
    // alphabet does not use.
    value_table table;
    table.fill(not_a_symbol);
    for (int i = 0; i < 256; ++i) {
        // Since 7 is odd, i * 7 + 3 modulo 256 reaches each byte value once, so the alphabet is a
        // permutation and the table inverts it.
        alphabet.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
        table[static_cast<unsigned char>(alphabet.back())] = static_cast<std::int16_t>(i);
    }
    // The fixed seed makes failures repeat; bytes gains one random byte per round, covering
    // lengths 0 to 100.
    std::mt19937 random(12345);
    std::string bytes;
    for (std::size_t n = 0; n <= 100; ++n) {
        std::string expected64 = reference_encode(bytes, base64_alphabet, 6);
        while (expected64.size() % 4 != 0) expected64.push_back('=');
        ASSERT_EQ(to_base64(bytes), expected64) << "length " << n;
        ASSERT_EQ(to_hex(bytes), reference_encode(bytes, hex_alphabet, 4)) << "length " << n;
        for (unsigned w = 1; w <= 8; ++w) {
            std::string out = "keep:";
            // The mask (1 << w) - 1 keeps exactly w bits. out starts with "keep:" to show that
            // encode_bits appends.
            encode_bits(bytes, out, alphabet.c_str(), w, (1u << w) - 1);
            ASSERT_EQ(out.substr(0, 5), "keep:") << "encode_bits appends";
            const std::string symbols = out.substr(5);
            ASSERT_EQ(symbols, reference_encode(bytes, alphabet.c_str(), w)) << "w " << w << " length " << n;
            std::string back = "x";
            decode_bits(symbols, back, table, w, true);
            ASSERT_EQ(back, "x" + bytes) << "w " << w << " length " << n;
        }
        bytes.push_back(static_cast<char>(random() & 0xFF));
    }
}

// The packer as a 32-bit accumulator that takes a byte whenever fewer than
// w bits wait, one symbol per step: what any mask, also one wider than the
// symbol, must give.
std::string accumulator_encode(const std::string& bytes, const char* alphabet, unsigned w, unsigned mask) {
    std::string out;
    std::uint32_t a = 0;
    unsigned k = 0;
    std::size_t i = 0;
    for (;;) {
        if (k < w) {
            if (i == bytes.size()) {
                if (k == 0) break;
                // At the end, the k leftover bits are shifted up to a full symbol with zero bits,
                // as the bit-string reference pads.
                a <<= w - k;
                k = w;
            } else {
                a = a << 8 | static_cast<unsigned char>(bytes[i++]);
                k += 8;
            }
        }
        k -= w;
        out.push_back(alphabet[(a >> k) & mask]);
    }
    return out;
}

TEST(EncodeBits, MasksWiderOrNarrowerThanTheSymbolFollowTheAccumulator) {
    std::string identity;
    for (int i = 0; i < 256; ++i) identity.push_back(static_cast<char>(i));
    // Bits of the byte before reach into the symbol.
    std::string out;
    encode_bits("\x12\x34", out, identity.c_str(), 4, 0xFF);
    // Worked through: 0x12 gives 0x01 and then 0x12 itself. Loading 0x34 makes 0x1234, whose bits
    // at 4 under mask 0xFF give 0x23, and the last symbol is 0x34.
    EXPECT_EQ(out, "\x01\x12\x23\x34");

    std::mt19937 random(777);
    std::string bytes;
    for (std::size_t n = 0; n <= 40; ++n) {
        for (unsigned w = 1; w <= 8; ++w) {
            // Wider than the symbol, the symbol's own, and narrower.
            for (unsigned mask : {0xFFu, 0x3Fu | (1u << w), (1u << w) - 1, ((1u << w) - 1) >> 1}) {
                if (mask > 0xFF) continue;
                std::string packed = "keep:";
                encode_bits(bytes, packed, identity.c_str(), w, mask);
                ASSERT_EQ(packed, "keep:" + accumulator_encode(bytes, identity.c_str(), w, mask))
                    << "w " << w << " mask " << mask << " length " << n;
            }
        }
        bytes.push_back(static_cast<char>(random() & 0xFF));
    }
}

// Widths 0, 9 and 32 throw generic with a description naming the width. The check comes before any
// output, so out stays "x".
TEST(EncodeBits, RejectsWidthsOutsideOneToEight) {
    std::string out = "x";
    value_table table;
    table.fill(0);
    for (unsigned w : {0u, 9u, 32u}) {
        const std::string description =
            "Symbol width of " + std::to_string(w) + " bits is outside 1 to 8";
        try {
            encode_bits("abc", out, base64_alphabet, w, 63);
            ADD_FAILURE() << "encode_bits took width " << w;
        } catch (const generic& error) {
            EXPECT_STREQ(error.description(), description.c_str());
            EXPECT_EQ(std::string(error.what()), "translate[" + description + "]");
        }
        try {
            decode_bits("abc", out, table, w, false);
            ADD_FAILURE() << "decode_bits took width " << w;
        } catch (const generic& error) {
            EXPECT_STREQ(error.description(), description.c_str());
        }
    }
    EXPECT_EQ(out, "x");
}

TEST(TransferCodingRoundTrip, AllByteValues) {
    const std::string bytes = all_byte_values();
    const std::string b64 = to_base64(bytes);
    // 255 of the 256 bytes form 85 full groups, 340 characters; the last byte, 0xFF, is one padded
    // group of 4, giving 344.
    EXPECT_EQ(b64.size(), 344u);  // 256 bytes: 85 groups and one padded group
    EXPECT_EQ(b64.substr(b64.size() - 4), "/w==");
    EXPECT_EQ(from_base64(b64), bytes);
    const std::string hex = to_hex(bytes);
    EXPECT_EQ(hex.size(), 512u);
    EXPECT_EQ(hex.substr(0, 6), "000102");
    EXPECT_EQ(hex.substr(hex.size() - 4), "feff");
    EXPECT_EQ(from_hex(hex), bytes);
    const std::string qp = to_quoted_printable(bytes);
    // Quoted-printable output holds only printable ASCII from 0x20 to 0x7E, yet it decodes back to
    // every byte.
    for (char c : qp) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "unprintable in " << qp;
    EXPECT_EQ(from_quoted_printable(qp), bytes);
}

// 57 bytes are 19 whole groups, 76 characters with no padding; 58 bytes need a 20th group, 80
// characters.
TEST(Base64, FiftySevenBytesGiveOneUnpaddedLine) {
    EXPECT_EQ(to_base64(std::string(57, 'a')).size(), 76u);
    EXPECT_EQ(to_base64(std::string(57, 'a')).find('='), std::string::npos);
    EXPECT_EQ(to_base64(std::string(58, 'a')).size(), 80u);
}

// Bytes outside the alphabet, '=' among them, are skipped, so missing or extra padding decode
// alike, and six bits from a single symbol make no byte.
TEST(Base64, DecoderSkipsWhatIsNotInTheAlphabet) {
    const pair_case cases[] = {
        {"foobar", "Zm9v\r\nYmFy"},
        {"f", "Zg"},          // missing padding is accepted
        {"", "Z"},            // a single symbol holds no whole byte
        {"foo", " Zm\t9v! "}, // blanks, tabs and other bytes are skipped
        {"fo", "Zm8===="},
        {"", "\xFF\x80-_.:"},
    };
    for (const auto& c : cases) EXPECT_EQ(from_base64(c.text), c.bytes) << c.text;
}

struct codeword_case {
    std::string text;
    const char* what;
};

// Unlike base64, from_hex refuses any non-hex byte, blanks included, and names it in two
// upper-case hex digits.
TEST(Hex, StrictDecoderNamesTheOffendingByte) {
    const codeword_case cases[] = {
        {"zz", "translate.invalid_codeword[Invalid Codeword 0x7A]"},
        {"a\xE9", "translate.invalid_codeword[Invalid Codeword 0xE9]"},
        {std::string("\x07", 1), "translate.invalid_codeword[Invalid Codeword 0x07]"},
        {std::string("ab\0", 3), "translate.invalid_codeword[Invalid Codeword 0x00]"},
        {"ab cd", "translate.invalid_codeword[Invalid Codeword 0x20]"},
    };
    for (const auto& c : cases) {
        try {
            (void)from_hex(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const generic& e) {  // the module's base class catches it
            EXPECT_NE(dynamic_cast<const invalid_codeword*>(&e), nullptr);
            EXPECT_STREQ(e.what(), c.what);
        }
    }
    EXPECT_EQ(from_hex("abc"), "\xAB");  // an odd last digit is dropped
}

// to_quoted_printable escapes '=', '_', '?', '"', the control bytes shown and bytes from 0x7F up
// as "=HH" in upper case. A trailing blank stays here; escaping a line's last blank happens in the
// message's line writer.
TEST(QuotedPrintable, EscapesExactlyTheSpecialBytes) {
    const pair_case cases[] = {
        {"x y=z", "x y=3Dz"},
        {"_", "=5F"},
        {"?", "=3F"},
        {"\"", "=22"},
        {"\t", "=09"},
        {"\r\n", "=0D=0A"},
        {"caf\xE9", "caf=E9"},
        {"\x7F\x80\xFF", "=7F=80=FF"},
        {std::string("\0", 1), "=00"},
        {" !~<>.,:;'()\\/", " !~<>.,:;'()\\/"},
        {"trailing blank ", "trailing blank "},
    };
    for (const auto& c : cases) EXPECT_EQ(to_quoted_printable(c.bytes), c.text) << c.bytes;
}

// "=HH" takes hex digits of either case; a '=' with fewer than two bytes after it stays literal.
TEST(QuotedPrintable, DecodesEscapesAndKeepsEverythingElse) {
    const pair_case cases[] = {
        {"=", "=3D"},
        {"\xE9", "=e9"},  // lower-case digits too
        {"a=", "a="},     // fewer than two bytes after "=" stay
        {"a=4", "a=4"},
        {"=", "="},
        {"a_b", "a_b"},   // "_" is left for the Q-word decoder
        {"x y=z", "x y=3Dz"},
    };
    for (const auto& c : cases) EXPECT_EQ(from_quoted_printable(c.text), c.bytes) << c.text;
}

// A '=' followed by two bytes that are not both hex digits throws, naming the first bad one. In
// "ok=1G" the '1' is valid, so 'G' is reported.
TEST(QuotedPrintable, BadEscapeRaises) {
    const codeword_case cases[] = {
        {"=G1", "translate.invalid_codeword[Invalid Codeword 0x47]"},
        {"ok=1G", "translate.invalid_codeword[Invalid Codeword 0x47]"},
        {"=zz", "translate.invalid_codeword[Invalid Codeword 0x7A]"},
        // no soft line breaks: "=" CR LF is a bad escape
        {"a=\r\nb", "translate.invalid_codeword[Invalid Codeword 0x0D]"},
    };
    for (const auto& c : cases) {
        try {
            (void)from_quoted_printable(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const invalid_codeword& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
}

}  // namespace
