/*
 * Tests the SMTP reply reader against a scripted loopback server: each parameterized case sends
 * one byte stream and checks the returned code, or the raised category and message, together with
 * the texts left behind. Further tests check that send_command writes its line before reading,
 * that bytes of a later reply stay queued, and that transport errors pass through unchanged. A
 * second group checks how read_extensions reads EHLO keywords from reply texts and how
 * message_size counts message lines.
 */
#include <gtest/gtest.h>

#include "script_server.h"
#include "support.h"
#include "varrow/internet/environment/environment.h"
#include "varrow/internet/smtp/smtp.h"

namespace {

using tw_test::raised;
using tw_test::raised_by;
using tw_test::script_server;
using tw_test::step;
using varrow::internet::smtp::read_reply;
using varrow::internet::smtp::reply_texts;

std::string continuation_lines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "250-line " + std::to_string(i) + "\r\n";
    return lines;
}

reply_texts continuation_texts(int count, const std::string& last) {
    reply_texts texts;
    for (int i = 0; i < count; ++i) texts.push_back("line " + std::to_string(i));
    texts.push_back(last);
    return texts;
}

// A case either returns code, with failure equal to none, or raises failure, in which case code is
// unused and given as 0.
struct reply_case {
    const char* name;
    std::string stream;
    std::int32_t code;      // when nothing is raised
    raised failure;         // "none" when the code comes back
    reply_texts texts;      // after the call, also after a raise
};

// Makes gtest print a failing case by its name rather than by its fields.
void PrintTo(const reply_case& c, std::ostream* out) { *out << c.name; }

class Reply : public testing::TestWithParam<reply_case> {};

TEST_P(Reply, ReadsAndClassifiesOneReply) {
    const reply_case& c = GetParam();
    varrow::internet::environment::environment environment;
    script_server server({step::send(c.stream)});
    varrow::internet::transport::tcp::raw transport;
    tw_test::connect_loopback(transport, server.port());
    // Starts non-empty so that every case, the raising ones included, checks that read_reply
    // clears texts before it reads.
    reply_texts texts{"left over"};
    std::int32_t code = -1;
    EXPECT_EQ(raised_by([&] { code = read_reply(transport, texts); }), c.failure);
    // Only compared when nothing was raised, since code otherwise keeps its -1.
    if (c.failure.category == "none") {
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(texts, c.texts);
}

// What raised_by is compared to when the call returns without raising.
const raised none{"none", ""};

// Replies starting with 4 are temporary failures and with 5 permanent ones, judged by the last
// line only; "abc def" yields 0 without raising, and 128 continuation lines are allowed while the
// 129th raises.
INSTANTIATE_TEST_SUITE_P(
    Smtp, Reply,
    testing::Values(
        reply_case{"code_alone", "250\r\n", 250, none, {}},
        reply_case{"code_and_blank", "250 \r\n", 250, none, {""}},
        reply_case{"multi_line", "220-first\r\n220-second\r\n220 third\r\n", 220, none, {"first", "second", "third"}},
        reply_case{"code_of_continuation_lines_not_compared", "250-x\r\n550 y\r\n", 0,
                   {"smtp.permanent_failure", "550 y"}, {"x", "y"}},
        reply_case{"temporary_failure_multi_line", "421-Busy\r\n421 Try later\r\n", 0,
                   {"smtp.temporary_failure", "421 Try later"}, {"Busy", "Try later"}},
        reply_case{"permanent_failure", "554 No thanks\r\n", 0, {"smtp.permanent_failure", "554 No thanks"}, {"No thanks"}},
        reply_case{"short_line", "25\r\n", 0, {"smtp", "Bad response: 25"}, {}},
        reply_case{"empty_line", "\r\n", 0, {"smtp", "Bad response: "}, {}},
        reply_case{"short_continuation", "250-a\r\n25\r\n", 0, {"smtp", "Bad response: 25"}, {"a"}},
        reply_case{"invalid_fourth_character", "250_OK\r\n", 0, {"smtp", "Invalid character: 250_OK"}, {"OK"}},
        reply_case{"no_digits_give_zero", "abc def\r\n", 0, none, {"def"}},
        reply_case{"other_first_digits_are_results", "199 info\r\n", 199, none, {"info"}},
        reply_case{"lone_lf_lines", "250-a\n250 b\n", 250, none, {"a", "b"}},
        reply_case{"128_continuation_lines_accepted", continuation_lines(128) + "250 last\r\n", 250, none,
                   continuation_texts(128, "last")},
        reply_case{"129th_continuation_line_raises", continuation_lines(129) + "250 last\r\n", 0,
                   {"smtp", "Excess response: 250-line 128"}, continuation_texts(128, "line 128")}),
    [](const testing::TestParamInfo<reply_case>& param_info) { return std::string(param_info.param.name); });

// The bytes after a reply stay queued for the next one; send_command writes
// its line before reading.
TEST(Smtp, SendCommandWritesTheLineAndLaterRepliesStayQueued) {
    varrow::internet::environment::environment environment;
    // The server first waits for one full line and only then writes both replies at once, so the
    // second reply is already queued when the first is read.
    script_server server({step::line(), step::send("250 one\r\n251-two\r\n251 three\r\n")});
    varrow::internet::transport::tcp::raw transport;
    tw_test::connect_loopback(transport, server.port());
    reply_texts texts;
    EXPECT_EQ(varrow::internet::smtp::send_command(transport, texts, "NOOP"), 250);
    EXPECT_EQ(texts, (reply_texts{"one"}));
    EXPECT_EQ(read_reply(transport, texts), 251);
    EXPECT_EQ(texts, (reply_texts{"two", "three"}));
    // Closing lets the server's closing read loop end, so received(), which joins the server
    // thread, returns without waiting out the server's limit.
    transport.close();
    EXPECT_EQ(server.received(), "NOOP\r\n");
}

TEST(Smtp, TransportErrorsPassThroughReadReply) {
    varrow::internet::environment::environment environment;
    // The reply is left unfinished and the connection closed, so read_reply must fail while
    // reading the second line.
    script_server server({step::send("250-a\r\n"), step::close()});
    varrow::internet::transport::tcp::raw transport;
    tw_test::connect_loopback(transport, server.port());
    reply_texts texts;
    EXPECT_EQ(raised_by([&] { read_reply(transport, texts); }),
              (raised{"internet.transport.connection_failed.connection_closed", "recv() failed"}));
    // The text of the line read before the failure stays in texts.
    EXPECT_EQ(texts, (reply_texts{"a"}));
}

}  // namespace

namespace {

using varrow::internet::smtp::read_extensions;
using varrow::internet::smtp::server_extensions;

struct extensions_case {
    const char* name;
    reply_texts ehlo_reply;
    // Compared as a whole; by the cases below its fields are, in order, whether STARTTLS was seen,
    // whether SIZE was seen, and the size limit if one was given.
    server_extensions expected;
};

void PrintTo(const extensions_case& c, std::ostream* out) { *out << c.name; }

class EhloKeywords : public testing::TestWithParam<extensions_case> {};

TEST_P(EhloKeywords, AreReadFromTheReply) { EXPECT_EQ(read_extensions(GetParam().ehlo_reply), GetParam().expected); }

// Matches the SIZE value the postfix case advertises.
constexpr std::uint64_t postfix_default = 10240000;

INSTANTIATE_TEST_SUITE_P(
    Smtp, EhloKeywords,
    testing::Values(
        extensions_case{"postfix", {"mail.test", "PIPELINING", "SIZE 10240000", "VRFY", "ETRN", "STARTTLS",
                                    "ENHANCEDSTATUSCODES", "8BITMIME", "DSN", "CHUNKING"},
                        {true, true, postfix_default}},
        extensions_case{"none", {"mail.test Hello"}, {}},
        extensions_case{"empty_reply", {}, {}},
        // The first line is the server's name and greeting, never a keyword.
        extensions_case{"greeting_line_is_no_keyword", {"STARTTLS SIZE 5"}, {}},
        extensions_case{"any_case", {"m", "starttls", "Size 2048"}, {true, true, 2048}},
        extensions_case{"size_without_value", {"m", "SIZE"}, {false, true, std::nullopt}},
        extensions_case{"size_zero_is_no_limit", {"m", "SIZE 0"}, {false, true, std::nullopt}},
        extensions_case{"size_blanks_around_value", {"m", "SIZE   4096  "}, {false, true, 4096}},
        extensions_case{"size_not_a_number", {"m", "SIZE 10MB"}, {false, true, std::nullopt}},
        extensions_case{"size_largest_64_bit", {"m", "SIZE 18446744073709551615"},
                        {false, true, 18446744073709551615ull}},
        extensions_case{"size_beyond_64_bits", {"m", "SIZE 18446744073709551616"}, {false, true, std::nullopt}},
        extensions_case{"keyword_must_stand_alone", {"m", "STARTTLSX", "XSIZE 10", "SIZE10"}, {}},
        extensions_case{"last_size_counts", {"m", "SIZE 100", "SIZE 200"}, {false, true, 200}},
        extensions_case{"empty_text", {"m", ""}, {}}),
    [](const testing::TestParamInfo<extensions_case>& param_info) { return std::string(param_info.param.name); });

// Each line counts its bytes plus 2 for CR LF, and a leading "." is not doubled.
TEST(Smtp, MessageSizeCountsLineEndsAndNoStuffing) {
    using varrow::internet::smtp::message_size;
    EXPECT_EQ(message_size({}), 0u);
    EXPECT_EQ(message_size({""}), 2u);
    // 1+2 for ".", 2+2 for "ab" and 1+2 for the NUL byte make 10.
    EXPECT_EQ(message_size({".", "ab", std::string("\0", 1)}), 3u + 4u + 3u);
}

}  // namespace
