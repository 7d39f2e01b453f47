// The report's lines made from logs in a temporary folder: a log that fits
// goes whole, byte for byte as when its text was set at once; a larger one
// is cut to the limit, keeping its beginning, its failing lines and its end,
// with marker lines that account for every byte left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "post/errors.h"
#include "post/log_analysis.h"
#include "post/log_cut.h"
#include "post/report_lines.h"
#include "tests/post/log_folder.h"
#include "varrow/internet/message2/message.h"
#include "varrow/internet/smtp/smtp.h"
#include "varrow/unicode/conversion.h"

namespace {

using namespace std::string_literals;
using tarnwick::post::testing::decoded_body;
using tarnwick::post::testing::InTempFolder;
namespace message2 = varrow::internet::message2;

constexpr std::int32_t windows_1252 = 1252;
constexpr std::int32_t utf8 = 65001;

// The report as the report tool prepares it.
void prepare(message2::message& report) {
    report.remove_header("Content-Transfer-Encoding");
    report.add_header("Content-Transfer-Encoding", "base64");
    report.add_header("To", "\"Installation Support\" <install-support@tarnwick.example>");
    report.charset = "utf-8";
}

void add_subject(message2::message& report) {
    report.add_header("Subject", "TW:5230  OS:10.0  ExitCode:1603 (Error:1720) (download IP: 127.0.0.1)");
}

// The lines as they were made when the whole log was held: its text set at
// once, then lines().
std::vector<std::string> held_whole(const std::string& bytes) {
    message2::message report;
    prepare(report);
    if (tarnwick::post::is_utf16_log(bytes))
        report.set_text(tarnwick::post::utf16_units(bytes));
    else
        report.set_text(bytes);
    add_subject(report);
    return report.lines();
}

std::string utf16le(const std::u16string& text, bool mark = true) {
    std::string bytes = mark ? "\xFF\xFE"s : ""s;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::u16string number(std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

enum class where { none, start, middle, end };

// A setup log: lines like a real one's with letters beyond ASCII, the
// failing lines where asked, and a line of `long_line` characters of words
// a third of the way down.
struct log_shape {
    bool utf16 = false;
    std::u16string line_end = u"\r\n";
    where failing = where::middle;
    std::size_t lines = 3000;
    std::size_t long_line = 0;
};

std::u16string failing_lines_of(const log_shape& shape) {
    const std::u16string& le = shape.line_end;
    return u"Action 09:14:07: SetupError. dialog SetupError: Error 1720. Caf\u00E9" + le +
           u"Action ended 09:14:09: INSTALL. Return value 3." + le + u"MainEngineThread is returning 1603" + le;
}

// Without other lines, the long line is the whole log, without a line end.
std::u16string log_text(const log_shape& shape) {
    const std::u16string& le = shape.line_end;
    std::u16string text = shape.utf16 ? u"\uFEFF" : u"";
    std::u16string long_line;
    for (std::size_t w = 0; long_line.size() < shape.long_line; ++w)
        long_line += u"word" + number(w) + u" Gr\u00F6\u00DFe ";
    if (shape.lines == 0) return text + long_line;
    if (shape.failing == where::start) text += failing_lines_of(shape);
    for (std::size_t i = 0; i < shape.lines; ++i) {
        if (shape.failing == where::middle && i == shape.lines / 2) text += failing_lines_of(shape);
        if (shape.long_line && i == shape.lines / 3) text += long_line + le;
        text += u"MSI (s) (A4:1C) [09:14:07:" + number(i) + u"]: Component: Tarnwick.Core; Gr\u00F6\u00DFe " +
                (shape.utf16 ? u"\u65E5\u672C \U0001F600 " : u"") + u"Request: Local" + le;
    }
    if (shape.failing == where::end) text += failing_lines_of(shape);
    return text;
}

std::string encoded(const log_shape& shape, const std::u16string& text) {
    return shape.utf16 ? utf16le(text, false) : varrow::unicode::to_multibyte(text, windows_1252);
}

// What the marker lines of a cut body say, once checked against the log.
struct cut_body {
    std::vector<std::u16string> kept;  // the log's text kept, in order
    std::size_t markers = 0;
    std::size_t inserted_line_ends = 0;  // markers that stand inside a line
    bool begins_with_log = false;        // the body starts with the log's start
    bool ends_with_log = false;          // and ends with the log's end
};

bool read_number(const std::u16string& text, std::size_t& at, std::uint64_t& value) {
    const std::size_t start = at;
    value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) value = value * 10 + (text[at] - u'0');
    return at > start;
}

bool read_text(const std::u16string& text, std::size_t& at, const std::u16string& expected) {
    if (text.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
}

// Walks the body against the log (in code units; bytes_per_unit says how
// many bytes of the file each stands for): the kept text must be the log's
// text at that place, and each marker line must skip exactly the bytes
// that are missing, so that the body accounts for the whole log.
::testing::AssertionResult accounts_for_the_log(const std::u16string& log, unsigned bytes_per_unit,
                                                const std::u16string& line_end, const std::u16string& body,
                                                std::uint64_t limit, cut_body& cut) {
    const std::u16string open = u"[... ";
    std::size_t at = 0;  // in the log
    std::size_t b = 0;   // in the body
    for (;;) {
        std::size_t m = body.find(open, b);
        while (m != body.npos && m > 0 && body[m - 1] != u'\n') m = body.find(open, m + 1);
        std::u16string kept = body.substr(b, m == body.npos ? body.npos : m - b);
        if (log.compare(at, kept.size(), kept) != 0) {
            // A cut inside a line: a line end was put in front of the marker.
            const std::size_t own = kept.size() - std::min(kept.size(), line_end.size());
            if (m == body.npos || kept.compare(own, kept.npos, line_end) != 0 ||
                log.compare(at, own, kept, 0, own) != 0)
                return ::testing::AssertionFailure()
                       << "the kept text at unit " << at << " is not the log's: "
                       << varrow::unicode::to_multibyte(kept.substr(0, 80), utf8) << " | "
                       << varrow::unicode::to_multibyte(log.substr(at, 80), utf8);
            kept.resize(own);
            ++cut.inserted_line_ends;
        }
        if (b == 0) cut.begins_with_log = !kept.empty();
        at += kept.size();
        if (!kept.empty()) cut.kept.push_back(kept);
        if (m == body.npos) {
            cut.ends_with_log = !kept.empty();
            break;
        }
        const std::size_t stop = body.find(line_end, m);
        if (stop == body.npos) return ::testing::AssertionFailure() << "a marker without the log's line end";
        const std::u16string marker = body.substr(m, stop - m);
        std::size_t p = 0;
        std::uint64_t left_out = 0, said_limit = 0;
        if (!read_text(marker, p, open) || !read_number(marker, p, left_out) ||
            !read_text(marker, p, u" bytes of the log left out here so that the report fits the mail size limit of ") ||
            !read_number(marker, p, said_limit) || !read_text(marker, p, u" bytes ...]") || p != marker.size())
            return ::testing::AssertionFailure() << "not a marker line";
        if (said_limit != limit) return ::testing::AssertionFailure() << "the marker names the limit " << said_limit;
        if (left_out == 0 || left_out % bytes_per_unit != 0)
            return ::testing::AssertionFailure() << "the marker says " << left_out << " bytes";
        at += left_out / bytes_per_unit;
        ++cut.markers;
        b = stop + line_end.size();
    }
    if (at != log.size())
        return ::testing::AssertionFailure() << "the body accounts for " << at << " of " << log.size() << " units";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> header_block(const std::vector<std::string>& lines) {
    return {lines.begin(), std::find(lines.begin(), lines.end(), std::string()) + 1};
}

class ReportLines : public InTempFolder {
protected:
    // read_log and report_lines on `bytes` as install.txt.
    std::vector<std::string> lines_for(const std::string& bytes, std::uint64_t limit) {
        write_log(bytes);
        message2::message report;
        prepare(report);
        tarnwick::post::log_reading log = read(report);
        EXPECT_EQ(log.outcome, tarnwick::post::log_outcome::analysed);
        add_subject(report);
        return tarnwick::post::report_lines(report, log, limit);
    }
};

TEST_F(ReportLines, LogsThatFitGoWholeByteForByte) {
    // Chunk borders of the reading fall on every kind of place: ANSI text
    // beyond ASCII, a stretch longer than a chunk without any byte below
    // 0x40, a surrogate pair across the first MiB, lone surrogates, an odd
    // last byte.
    std::string letters;
    for (std::size_t i = 0; letters.size() < (1u << 20) + 5000; ++i) letters += "Gr\xF6\xDF" "eCaf\xE9";
    std::u16string around_mib(((1u << 20) - 2) / 2, u'x');
    around_mib += u"\U0001F600\r\n\xD800 lone \xDC00 low \xD83D";
    const struct row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"ansi", encoded({}, log_text({}))},
        {"ansi lf", encoded({}, log_text({.line_end = u"\n"}))},
        {"utf-16", utf16le(log_text({.utf16 = true}))},
        {"utf-16 without mark, odd byte", utf16le(log_text({.utf16 = true, .lines = 200}), false) + "x"},
        {"ansi over 2 MiB", encoded({}, log_text({.lines = 30000}))},
        {"ansi without a small byte for over a MiB", "start\r\n" + letters + "\r\nend"},
        {"utf-16 pair across the first MiB", utf16le(around_mib, false)},
        {"three bytes", "abc"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<std::string> whole = held_whole(r.bytes);
        EXPECT_EQ(lines_for(r.bytes, 0), whole);
        // Exactly at the limit (less the room for trace headers) it fits.
        const std::uint64_t size = varrow::internet::smtp::message_size(whole);
        if (size + 4096 >= 32768) {
            EXPECT_EQ(lines_for(r.bytes, size + 4096), whole);
            const std::vector<std::string> cut = lines_for(r.bytes, size + 4095);
            EXPECT_NE(cut, whole);
            EXPECT_LE(varrow::internet::smtp::message_size(cut), size - 1);
        }
    }
}

#if !defined(_WIN32)
TEST_F(ReportLines, Utf8AsTheAnsiCodePageReadsInChunksAsAtOnce) {
    // Characters of two to four bytes, and broken sequences, across every
    // chunk border.
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (5u << 19); ++i)
        bytes += "Gr\xC3\xB6\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80 broken \xC3 \xE6\x97 end\xF0\x9F" +
                 std::string(i % 7 == 0 ? "\r\n" : "");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const std::vector<std::string> whole = held_whole(bytes);
    const std::vector<std::string> streamed = lines_for(bytes, 0);
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(streamed, whole);
}
#endif

TEST_F(ReportLines, LogsTooLargeAreCutToTheLimit) {
    const struct row {
        const char* name;
        log_shape shape;
        std::uint64_t limit;
    } rows[] = {
        {"ansi, failing lines in the middle", {}, 64 * 1024},
        {"ansi lf, failing lines at the start", {.line_end = u"\n", .failing = where::start}, 64 * 1024},
        {"ansi, failing lines at the end", {.failing = where::end}, 64 * 1024},
        {"ansi, no failing lines", {.failing = where::none}, 64 * 1024},
        {"utf-16, failing lines in the middle", {.utf16 = true}, 64 * 1024},
        {"utf-16 lf, failing lines at the end", {.utf16 = true, .line_end = u"\n", .failing = where::end}, 100000},
        {"ansi, a line longer than the budget", {.lines = 1000, .long_line = 300000}, 128 * 1024},
        {"utf-16, a line longer than the budget", {.utf16 = true, .lines = 1000, .long_line = 300000}, 128 * 1024},
        {"ansi, one line without line end", {.failing = where::none, .lines = 0, .long_line = 400000}, 64 * 1024},
        {"ansi, cut by a little", {}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::u16string text = log_text(r.shape);
        const std::string bytes = r.shape.utf16 ? utf16le(text, false) : encoded(r.shape, text);
        const std::vector<std::string> whole = held_whole(bytes);
        // "cut by a little": one byte short of what the whole log needs.
        const std::uint64_t limit = r.limit ? r.limit : varrow::internet::smtp::message_size(whole) + 4096 - 1;
        const std::vector<std::string> lines = lines_for(bytes, limit);

        const std::uint64_t room = limit - tarnwick::post::trace_room(limit);
        EXPECT_LE(varrow::internet::smtp::message_size(lines), room);
        // Most of the room is used: what is lost is at most a line or a piece
        // of a long one at each place where text was left out.
        EXPECT_GE(varrow::internet::smtp::message_size(lines), room * 3 / 4);
        EXPECT_EQ(header_block(lines), header_block(whole));

        const std::u16string body = varrow::unicode::to_wide(decoded_body(lines), utf8);
        const std::u16string line_end = r.shape.long_line && r.shape.lines == 0 ? u"\r\n" : r.shape.line_end;
        cut_body cut;
        ASSERT_TRUE(accounts_for_the_log(text, r.shape.utf16 ? 2 : 1, line_end, body, limit, cut));
        EXPECT_GE(cut.markers, 1u);
        EXPECT_TRUE(cut.begins_with_log);
        EXPECT_TRUE(cut.ends_with_log);
        if (r.shape.long_line == 0) {
            // Cuts between whole lines only.
            EXPECT_EQ(cut.inserted_line_ends, 0u);
        }
        if (r.shape.failing != where::none) {
            EXPECT_NE(body.find(failing_lines_of(r.shape)), body.npos);
        }
    }
}

TEST_F(ReportLines, TheMostTellingFailingLinesStayWhenNotAllFit) {
    // Three failing lines of 3,000 characters far apart; the limit holds
    // two of them.
    const std::u16string filler = u"MSI (s) (A4:1C) [09:14:07:412]: Component: Tarnwick.Core; Request: Local\r\n";
    const auto failing = [](const std::u16string& what) { return what + std::u16string(3000, u'x') + u"\r\n"; };
    const std::u16string setup_error = failing(u"dialog SetupError: Error 1720. ");
    const std::u16string return_value = failing(u"Return value 3. ");
    const std::u16string exit_line = failing(u"MainEngineThread is returning 1603 ");
    std::u16string text;
    for (const std::u16string* line : {&setup_error, &return_value, &exit_line}) {
        for (int i = 0; i < 1000; ++i) text += filler;
        text += *line;
    }
    for (int i = 0; i < 1000; ++i) text += filler;
    const std::uint64_t limit = 12 * 1024;
    const std::vector<std::string> lines = lines_for(varrow::unicode::to_multibyte(text, windows_1252), limit);
    EXPECT_LE(varrow::internet::smtp::message_size(lines), limit - tarnwick::post::trace_room(limit));
    const std::u16string body = varrow::unicode::to_wide(decoded_body(lines), utf8);
    cut_body cut;
    ASSERT_TRUE(accounts_for_the_log(text, 1, u"\r\n", body, limit, cut));
    EXPECT_NE(body.find(setup_error), body.npos);
    EXPECT_NE(body.find(return_value), body.npos);
    EXPECT_EQ(body.find(exit_line), body.npos);
}

TEST_F(ReportLines, SmallLimitsKeepLessDownToOneMarkerOrRefuse) {
    // Every limit either gives a message within it that accounts for the
    // whole log, or raises limit_too_small; the smallest that work leave the
    // whole log out behind one marker.
    const log_shape shape{.failing = where::middle, .lines = 300};
    const std::u16string text = log_text(shape);
    const std::string bytes = encoded(shape, text);
    bool refused = false, only_marker = false, kept_some = false;
    for (std::uint64_t limit = 200; limit <= 4000; limit += 50) {
        SCOPED_TRACE(limit);
        std::vector<std::string> lines;
        try {
            lines = lines_for(bytes, limit);
        } catch (const tarnwick::post::limit_too_small& error) {
            EXPECT_STREQ(error.what(), ("post.limit_too_small[the mail size limit of " + std::to_string(limit) +
                                        " bytes leaves no room for the report]").c_str());
            EXPECT_FALSE(only_marker || kept_some) << "a larger limit was refused after a smaller one worked";
            refused = true;
            continue;
        }
        EXPECT_LE(varrow::internet::smtp::message_size(lines), limit - tarnwick::post::trace_room(limit));
        const std::u16string body = varrow::unicode::to_wide(decoded_body(lines), utf8);
        cut_body cut;
        ASSERT_TRUE(accounts_for_the_log(text, 1, u"\r\n", body, limit, cut));
        if (cut.kept.empty()) {
            EXPECT_EQ(body, varrow::unicode::to_wide(tarnwick::post::cut_marker(bytes.size(), limit) + "\r\n", utf8));
            only_marker = true;
        } else {
            kept_some = true;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(only_marker);
    EXPECT_TRUE(kept_some);
}

#if defined(_WIN32)
TEST_F(ReportLines, NoOneCanChangeTheLogWhileItIsRead) {
    // The log is open, shared for reading only, until the report is made.
    const std::string bytes = encoded({}, log_text({.lines = 300}));
    write_log(bytes);
    message2::message report;
    prepare(report);
    tarnwick::post::log_reading log = read(report);
    add_subject(report);
    EXPECT_FALSE(std::ofstream("install.txt", std::ios::binary | std::ios::in | std::ios::out).is_open());
    EXPECT_EQ(tarnwick::post::report_lines(report, log, 0), held_whole(bytes));
}
#else
TEST_F(ReportLines, ALogChangedAfterItsAnalysisIsNotSentAsIfUnchanged) {
    // POSIX has no sharing modes: another process may change the log
    // between its analysis and the report.
    const std::string bytes = encoded({}, log_text({.lines = 16000}));
    const std::vector<std::string> whole = held_whole(bytes);
    std::string accented = bytes;
    accented[bytes.find("Request", bytes.size() / 2)] = '\xE9';
    struct row {
        const char* name;
        std::string now;  // install.txt when the report is made
        bool changed;
    } rows[] = {
        {"grown: read up to the size it had", bytes + "more lines\r\n", false},
        {"shortened", bytes.substr(0, bytes.size() / 2), true},
        {"a letter that takes more bytes in UTF-8", accented, true},
    };
    for (const row& r : rows) {
        for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{256 * 1024}}) {
            SCOPED_TRACE(std::string(r.name) + ", limit " + std::to_string(limit));
            write_log(bytes);
            message2::message report;
            prepare(report);
            tarnwick::post::log_reading log = read(report);
            add_subject(report);
            write_log(r.now);
            if (r.changed) {
                EXPECT_THROW(tarnwick::post::report_lines(report, log, limit), tarnwick::post::log_changed);
            } else if (limit == 0) {
                EXPECT_EQ(tarnwick::post::report_lines(report, log, limit), whole);
            } else {
                EXPECT_LE(varrow::internet::smtp::message_size(tarnwick::post::report_lines(report, log, limit)), limit);
            }
        }
    }
}
#endif

}  // namespace
