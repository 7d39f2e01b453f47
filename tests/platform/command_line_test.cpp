/*
 * Checks the command-line helpers against each other: split_arguments breaks a string into
 * arguments by the Windows rules, quote_argument quotes one argument only where needed, and
 * join_arguments quotes and joins so that splitting gives the list back. command_line_text passes
 * a single argument through untouched and joins only when there are several.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varrow/system/command_line.h"

namespace {

using varrow::system::command_line_text;
using varrow::system::join_arguments;
using varrow::system::quote_argument;
using varrow::system::split_arguments;
using list = std::vector<std::string>;

// Backslashes count only before a quote: 2n of them give n, and the quote then opens or closes a
// quoted part, so \\"a b" gives \a b. 2n+1 of them give n and a literal quote. Inside a quoted
// part a doubled quote gives one quote, and an unclosed quote runs to the end of the text.
TEST(SplitArguments, FollowsTheWindowsRules) {
    struct {
        const char* text;
        list expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {"\"two words\" x", {"two words", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {R"(C:\path\to\file)", {R"(C:\path\to\file)"}},
        {R"(a\\b)", {R"(a\\b)"}},
        {R"(\"a)", {"\"a"}},
        {R"(\\"a b")", {"\\a b"}},
        {R"(\\\"a)", {"\\\"a"}},
        {R"("C:\dir\\" next)", {"C:\\dir\\", "next"}},
        {R"("a""b")", {"a\"b"}},
        {"\"unclosed text", {"unclosed text"}},
        {"tail\\", {"tail\\"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_arguments(c.text), c.expected) << "text: " << c.text;
}

TEST(QuoteArgument, QuotesOnlyWhatNeedsIt) {
    struct {
        const char* argument;
        const char* expected;
    } cases[] = {
        {"plain", "plain"},
        {R"(C:\a\b)", R"(C:\a\b)"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", R"("say \"hi\"")"},
        {R"(C:\dir\)", R"(C:\dir\)"},
        {R"(C:\my dir\)", R"("C:\my dir\\")"},
        {R"(a\"b)", R"("a\\\"b")"},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_argument(c.argument), c.expected) << "argument: " << c.argument;
}

// Tabs are among the cases because split_arguments treats a tab as a separator, so join_arguments
// must quote any argument holding one.
TEST(JoinArguments, SplitsBackIntoTheSameArguments) {
    const list cases[] = {
        {},
        {"one"},
        {"", ""},
        {"two words", "x"},
        {"trailing\\", "back\\\\slashes\\ ", "\\\"", "\"", "\"\"", "a\"\"b"},
        {"tab\there", "new\nline", "%source%", "/L1031"},
        {"\\\\server\\share\\dir with blank\\"},
    };
    for (const auto& arguments : cases) {
        const std::string text = join_arguments(arguments);
        EXPECT_EQ(split_arguments(text), arguments) << "text: " << text;
    }
    // Blanks separate the arguments, and an empty argument becomes a pair of quotes.
    EXPECT_EQ(join_arguments({"a", "b c", ""}), "a \"b c\" \"\"");
}

// What a POSIX program's arguments stand for: one argument is the text as
// it stands, not quoted again; only several are joined. The report tool's
// start hands over the exit code as one argument, which arrives unchanged.
TEST(CommandLineText, OneArgumentAsItStandsSeveralJoined) {
    const struct {
        list arguments;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{"1603"}, "1603"},
        {{"-2147483643"}, "-2147483643"},
        {{" 1603"}, " 1603"},
        {{"\"quoted\" two words"}, "\"quoted\" two words"},
        {{""}, ""},
        {{"a", "b c", ""}, "a \"b c\" \"\""},
        {{" 1603", "x"}, "\" 1603\" x"},
    };
    for (const auto& c : cases) EXPECT_EQ(command_line_text(c.arguments), c.text) << "text: " << c.text;
    // What the installer's launch hands over comes back as the same text:
    // the exit code, and parameters of several arguments.
    for (const char* parameters : {"1603", "-1", "/L1031 --exit=3 \"C:\\my dir\\\\\" x"})
        EXPECT_EQ(command_line_text(split_arguments(parameters)), parameters) << parameters;
}

}  // namespace
