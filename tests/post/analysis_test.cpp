// The log analysis and the subject, in-process; read_log on real files in a
// temporary folder.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "post/failing_lines.h"
#include "post/log_analysis.h"
#include "post/platform.h"
#include "post/report_lines.h"
#include "post/report_tool.h"
#include "post/subject_analysis.h"
#include "tests/post/log_folder.h"
#include "varrow/ui/recording.h"

namespace {

using namespace std::string_literals;

TEST(ExitCodeFilter, OnlySuccessCancelAndRebootCodesAreIgnored) {
    struct row {
        std::string command_line;
        bool ignored;
    } rows[] = {
        {"0", true},      {"1602", true},    {"3010", true},   {" 0", true},     {"0abc", true},
        {"abc", true},    {"", true},        {"\t1602", true}, {"+3010", true},  {"-1", false},
        {"1603", false},  {" 1603", false},  {"1", false},     {"-2147024894", false},
        {"3010x", true},  {"16O2", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(tarnwick::post::is_ignored_exit_code(tarnwick::post::read_exit_code(r.command_line)), r.ignored)
            << "command line \"" << r.command_line << "\"";
    }
    EXPECT_EQ(tarnwick::post::decimal_value("-2147483648"), INT32_MIN);
    EXPECT_EQ(tarnwick::post::decimal_value("99999999999"), INT32_MAX);
}

TEST(ProductNumber, WebMarkerFirstThenProductVersionWithTwoDotsRemoved) {
    struct row {
        std::string log;
        std::int32_t number;
    } rows[] = {
        {"http://tarnwick.example/web/2031/setup\r\n", 2031},
        {"web/2031/x\r\nProductVersion = 5.2.3.1\r\n", 2031},
        // "web/" decides even when its field holds no number.
        {"web/latest/x\nProductVersion = 5.2\n", 0},
        {"ProductVersion = 5.2.3.1\r\n", 523},
        {"ProductVersion = 5.2\n", 52},
        {"ProductVersion = 5.2.3\n", 523},
        {"ProductVersion=5.2\n", 0},
        {"ProductVersion = 7.1", 71},
        {"no markers at all", 0},
        {"web/77", 77},  // field up to the end
        {"web/-12/", -12},
        {"  web/ 42/", 42},
        {"Productversion = 5.2\n", 0},  // case-sensitive
        {"ProductVersion = 1.2\nweb/9/", 9},
        {"web/\0/"s + "ProductVersion = 5.2\n", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(tarnwick::post::product_number(r.log), r.number) << r.log;
}

TEST(SetupErrorNumber, FourCharactersInFrontOfTheFirstDotAfterTheMarker) {
    struct row {
        std::string log;
        std::int32_t number;
    } rows[] = {
        {"Action: dialog SetupError, Error 1720. There is a problem", 1720},
        {"dialog SetupError Error 42. done", 0},
        {"dialog SetupError without any dot", 0},
        {"1720. dialog SetupError", 0},  // a dot before the marker does not count
        {"no marker. Error 1720.", 0},
        // The search starts one past the marker's end, so a dot right there
        // is skipped and the next one counts.
        {"dialog SetupError.Error 1603.", 1603},
        {"dialog SetupError: code 2350.x", 2350},
        {"dialog SetupError: -123.", -123},
        {"dialog setuperror Error 1720.", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(tarnwick::post::setup_error_number(r.log), r.number) << r.log;
}

TEST(SubjectAnalysis, PiecesOfAnySizeGiveTheNumbersOfTheWholeText) {
    // Markers, fields and the four characters in front of the dot cut
    // anywhere by the piece borders.
    const std::string logs[] = {
        "x\r\nProductVersion = 5.2.3.1\r\nAction: dialog SetupError, Error 1720. There is a problem\r\n",
        "ProductVersion =  \t-0000000000000000000000017.x\n...web/ +2031/\ndialog SetupError.Error 1603.",
        "web/99999999999999999999/ dialog SetupError: code -123.",
        "ProductVersion = 1.2\n web/-0x9/ dialog SetupErrordialog SetupError  12.34.",
        "we" "b/7 ProductVersion = 3 dialog SetupError" "\0\0" "1720.",
        "ProductVersion = .5.6.7\n",
    };
    for (const std::string& log : logs) {
        for (std::size_t piece = 1; piece <= 7; ++piece) {
            tarnwick::post::subject_analysis analysis;
            for (std::size_t i = 0; i < log.size(); i += piece) analysis.feed(std::string_view(log).substr(i, piece));
            EXPECT_EQ(analysis.product_number(), tarnwick::post::product_number(log)) << log << " in " << piece;
            EXPECT_EQ(analysis.setup_error_number(), tarnwick::post::setup_error_number(log)) << log << " in " << piece;
        }
    }
    // What the whole text gives, read as the field rules say.
    EXPECT_EQ(tarnwick::post::product_number(logs[1]), 2031);
    EXPECT_EQ(tarnwick::post::setup_error_number(logs[1]), 1603);
    EXPECT_EQ(tarnwick::post::product_number(logs[2]), INT32_MAX);
    EXPECT_EQ(tarnwick::post::product_number(logs[3]), 0);
    EXPECT_EQ(tarnwick::post::setup_error_number(logs[3]), 12);
    EXPECT_EQ(tarnwick::post::product_number(logs[5]), 56);
}

TEST(FailingLines, KindsAndTheirLines) {
    using finder = tarnwick::post::failing_lines<char>;
    struct row {
        std::string log;
        std::int32_t exit_code;
        std::vector<std::string> lines;  // the failing lines found, most telling first
    } rows[] = {
        {"a\r\nAction: dialog SetupError, Error 1720.\r\nb\r\n", 1603, {"Action: dialog SetupError, Error 1720.\r\n"}},
        {"Return value 3.\nReturn value 30\nReturn value 3", 1603, {"Return value 3.\n", "Return value 3"}},
        {"MainEngineThread is returning 1603\r\n", 1603, {"MainEngineThread is returning 1603\r\n"}},
        // The code as a number of its own, after one of the words.
        {"returned 1603\nExit Code: 16030\nEXIT CODE: 1603.\n", 1603, {"EXIT CODE: 1603.\n"}},
        {"1603 returning\nstatus 11603\nerror status: -1603\n", 1603, {}},
        {"status: -1\nexit code 1-1\nreturn -12\n", -1, {"status: -1\n"}},
        // The first of each kind first, then the second of each.
        {"Return value 3\nreturn 5\ndialog SetupError 1\ndialog SetupError 2\nReturn value 3 again\n", 5,
         {"dialog SetupError 1\n", "Return value 3\n", "return 5\n", "dialog SetupError 2\n", "Return value 3 again\n"}},
        // One line of several kinds counts once.
        {"dialog SetupError: Return value 3, exit code 2\n", 2, {"dialog SetupError: Return value 3, exit code 2\n"}},
        // At most three of a kind.
        {"Return value 3 a\nReturn value 3 b\nReturn value 3 c\nReturn value 3 d\n", 1,
         {"Return value 3 a\n", "Return value 3 b\n", "Return value 3 c\n"}},
    };
    for (const auto& r : rows) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, r.log.size()}) {
            finder lines(r.exit_code, 1);
            for (std::size_t i = 0; i < r.log.size(); i += piece) lines.feed(std::string_view(r.log).substr(i, piece));
            std::vector<std::string> found;
            for (const auto& span : lines.finish()) found.push_back(r.log.substr(span.begin, span.end - span.begin));
            EXPECT_EQ(found, r.lines) << r.log << " in pieces of " << piece;
        }
    }
}

TEST(FailingLines, LongLinesInStretchesUtf16InBytesAndTheLineEnd) {
    // A line longer than the longest one looked at whole: the stretch that
    // holds the marker is the failing "line".
    const std::size_t longest = tarnwick::post::failing_lines<char>::longest_line;
    const std::string log = std::string(longest + 10, 'x') + "dialog SetupError 1.\n";
    tarnwick::post::failing_lines<char> lines(1603, 1);
    lines.feed(log);
    const std::vector<tarnwick::post::log_span> expected{{longest, log.size()}};
    EXPECT_EQ(lines.finish(), expected);
    EXPECT_EQ(lines.line_end(), "\n");

    // UTF-16: spans in file bytes, two per code unit.
    const std::u16string text = u"first\r\nMainEngineThread is returning 1603\r\n";
    tarnwick::post::failing_lines<char16_t> wide(1603, 2);
    wide.feed(std::u16string_view(text).substr(0, 6));
    wide.feed(std::u16string_view(text).substr(6));
    const std::vector<tarnwick::post::log_span> in_bytes{{14, text.size() * 2}};
    EXPECT_EQ(wide.finish(), in_bytes);
    EXPECT_EQ(wide.line_end(), "\r\n");

    // Without any line feed: CR LF, the Windows line end.
    tarnwick::post::failing_lines<char> single(1, 1);
    single.feed("no line end");
    EXPECT_TRUE(single.finish().empty());
    EXPECT_EQ(single.line_end(), "\r\n");
}

TEST(Subject, FragmentsWithTheirExactBlanks) {
    struct row {
        std::int32_t product;
        std::uint32_t major, minor;
        std::int32_t exit_code, error;
        std::string address, subject;
    } rows[] = {
        {5230, 5, 1, 1603, 1720, "", "TW:5230  OS:5.1  ExitCode:1603 (Error:1720)"},
        {0, 10, 0, -1, 0, "", "TW:NUL  OS:10.0  ExitCode:-1"},
        {2031, 6, 1, 1603, 0, "127.0.0.1", "TW:2031  OS:6.1  ExitCode:1603 (download IP: 127.0.0.1)"},
        {-7, 6, 2, 1, 2350, "10.1.2.3", "TW:-7  OS:6.2  ExitCode:1 (Error:2350) (download IP: 10.1.2.3)"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(tarnwick::post::subject_text(r.product, r.major, r.minor, r.exit_code, r.error, r.address), r.subject);
    }
}

TEST(Subject, ReportSubjectReadsTheLogAndLooksUpTheBuiltInDownloadHost) {
    // The test builds name localhost as the download host.
    const std::string log = "ProductVersion = 5.2.3.0\r\nAction: dialog SetupError, Error 1720.\r\n";
    EXPECT_EQ(tarnwick::post::report_subject(log, 5, 1, 1603),
              "TW:523  OS:5.1  ExitCode:1603 (Error:1720) (download IP: 127.0.0.1)");
    // A version field's CR is dropped by the number reading: one line only.
    EXPECT_EQ(tarnwick::post::report_subject(log, 5, 1, 1603).find_first_of("\r\n"), std::string::npos);
}

TEST(DownloadAddress, DottedIpv4OrEmptyWithoutRaising) {
    EXPECT_EQ(tarnwick::post::platform::dotted_ipv4_address("localhost"), "127.0.0.1");
    EXPECT_EQ(tarnwick::post::platform::dotted_ipv4_address("127.0.0.9"), "127.0.0.9");
    // Rejected by the resolver itself, so no query leaves the machine.
    EXPECT_EQ(tarnwick::post::platform::dotted_ipv4_address("no..such..host"), "");
}

TEST(AnsiCopy, AtMostTheRoomAndOnlyWholeCharacters) {
    bool complete = false;
#if defined(_WIN32)
    // windows-1252: one byte each, the euro sign included.
    EXPECT_EQ(tarnwick::post::platform::ansi_copy(u"Gr\u00FC\u00DFe\u20AC", 8, complete), "Gr\xFC\xDF" "e\x80");
    EXPECT_TRUE(complete);
    // When the room runs out, what fits stays and the rest of it is zero.
    EXPECT_EQ(tarnwick::post::platform::ansi_copy(u"abcd", 2, complete), "ab");
    EXPECT_FALSE(complete);
#else
    // UTF-8 as the ANSI code page: "Grüße" takes 7 bytes, so a room of 5
    // ends before the character that would cross it.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(tarnwick::post::platform::ansi_copy(u"Gr\u00FC\u00DFe", 5, complete), "Gr\xC3\xBC");
    EXPECT_FALSE(complete);
    ::setenv("LC_ALL", "C", 1);
    // The C locale's windows-1252 has no U+0100: its default character.
    EXPECT_EQ(tarnwick::post::platform::ansi_copy(u"a\u0100b", 3, complete), "a?b");
    EXPECT_TRUE(complete);
#endif
}

TEST(LogEncoding, FirstTwoBytesChooseAnsiOrUtf16) {
    struct row {
        std::string start;
        bool utf16;
    } rows[] = {
        {"ab", false},     {"\xFF\xFE"s, true}, {"\xFE\xFF"s, true}, {"\0a"s, true},
        {"a\0"s, true},    {"\xFFz"s, true},    {"\xEF\xBB"s, false}, {"\x80\x01"s, false},
    };
    for (const auto& r : rows) EXPECT_EQ(tarnwick::post::is_utf16_log(r.start), r.utf16);
    EXPECT_EQ(tarnwick::post::utf16_units("\xFF\xFE" "a\0b\0c"s), u"\xFEFF" u"ab");
}

using tarnwick::post::testing::InTempFolder;

// The body of the report made from the log, decoded.
std::string body(const varrow::internet::message2::message& report, tarnwick::post::log_reading& log) {
    return tarnwick::post::testing::decoded_body(tarnwick::post::report_lines(report, log, 0));
}

TEST_F(InTempFolder, MissingShortAndMinimalLogs) {
    varrow::internet::message2::message report;
    EXPECT_EQ(read(report).outcome, tarnwick::post::log_outcome::not_opened);
    write_log("ab");
    EXPECT_EQ(read(report).outcome, tarnwick::post::log_outcome::nothing_to_report);
    write_log("abc");
    auto reading = read(report);
    EXPECT_EQ(reading.outcome, tarnwick::post::log_outcome::analysed);
    EXPECT_TRUE(reading.file.is_open());
    EXPECT_EQ(reading.text_end, 3u);
    EXPECT_EQ(body(report, reading), "abc");
}

TEST_F(InTempFolder, AFolderNamedInstallTxtIsNoLog) {
    // POSIX opens a folder and then fails to read it (nothing to report,
    // status 0); Windows does not open it at all (status 1).
    std::filesystem::create_directory("install.txt");
    varrow::internet::message2::message report;
#if defined(_WIN32)
    EXPECT_EQ(read(report).outcome, tarnwick::post::log_outcome::not_opened);
    EXPECT_EQ(tarnwick::post::report_tool_main("1603"), 1);
#else
    EXPECT_EQ(read(report).outcome, tarnwick::post::log_outcome::nothing_to_report);
    EXPECT_EQ(tarnwick::post::report_tool_main("1603"), 0);
#endif
    EXPECT_TRUE(varrow::ui::recording::boxes().empty());
}

TEST_F(InTempFolder, AnsiLogIsTheAnalysisTextAndBecomesUtf8) {
    varrow::internet::message2::message report;
    const std::string log = "web/2031/ setup\r\nProductVersion = 5.2\r\nCaf\xE9.\r\n";
    write_log(log);
    auto reading = read(report);
    ASSERT_EQ(reading.outcome, tarnwick::post::log_outcome::analysed);
    EXPECT_EQ(reading.encoding, tarnwick::post::log_encoding::ansi);
    EXPECT_EQ(body(report, reading), "web/2031/ setup\r\nProductVersion = 5.2\r\nCaf\xC3\xA9.\r\n");
    EXPECT_EQ(reading.product, 2031);
}

TEST_F(InTempFolder, Utf16LogsWithAndWithoutByteOrderMark) {
    const std::u16string text = u"ProductVersion = 5.2.3.1\r\ndialog SetupError: Error 1720.\r\n";
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    struct row {
        std::string log;
        std::string body;
    } rows[] = {
        // The mark stays as the first character: the body starts with its UTF-8 form.
        {"\xFF\xFE"s + bytes, "\xEF\xBB\xBF"s},
        {bytes, ""},
        // An odd last byte is not used.
        {bytes + "x", ""},
    };
    for (const auto& r : rows) {
        varrow::internet::message2::message report;
        write_log(r.log);
        auto reading = read(report);
        ASSERT_EQ(reading.outcome, tarnwick::post::log_outcome::analysed);
        EXPECT_EQ(reading.encoding, tarnwick::post::log_encoding::utf16le);
        EXPECT_EQ(reading.text_end, r.log.size() & ~std::size_t{1});
        EXPECT_EQ(body(report, reading), r.body + "ProductVersion = 5.2.3.1\r\ndialog SetupError: Error 1720.\r\n");
        EXPECT_EQ(reading.product, 523);
        EXPECT_EQ(reading.setup_error, 1720);
    }
}

TEST_F(InTempFolder, IgnoredCodesOpenNothingAndOthersLookForTheLog) {
    // Without install.txt a code that is looked at ends with status 1; the
    // ignored ones end with 0 before any file is touched.
    for (const char* code : {"0", "1602", "3010", "0abc", "", "abc"}) {
        EXPECT_EQ(tarnwick::post::report_tool_main(code), 0) << code;
    }
    for (const char* code : {"1603", "-1"}) EXPECT_EQ(tarnwick::post::report_tool_main(code), 1) << code;
    EXPECT_TRUE(varrow::ui::recording::boxes().empty());
}

}  // namespace
