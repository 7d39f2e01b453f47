// The setup log reader on any install.txt: read_log with its UTF-16 / ANSI
// detection, its streamed analysis and failing lines, and the report's lines
// made from the log again: with no limit exactly the lines of the log's text
// set at once; with a limit below that, a cut message within the limit. The
// analysis in pieces gives what it gives for the whole text.
//
// Input: the bytes of install.txt. Each run writes the log into a scratch
// folder of the process and reads it there (the folder is the current one
// only while read_log runs, so relative corpus paths keep working). The
// piece size and the limit come from the input's length and bytes.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "post/errors.h"
#include "post/failing_lines.h"
#include "post/log_analysis.h"
#include "post/report_lines.h"
#include "post/subject_analysis.h"
#include "varrow/internet/message2/message.h"
#include "varrow/internet/smtp/smtp.h"
#include "varrow/unicode/errors.h"

namespace fs = std::filesystem;

namespace {

fs::path scratch;

// Makes `folder` the current folder for the lifetime of the object.
class current_folder {
public:
    explicit current_folder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~current_folder() { fs::current_path(previous_); }
    current_folder(const current_folder&) = delete;
    current_folder& operator=(const current_folder&) = delete;

private:
    fs::path previous_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TW_FUZZ_SCRATCH");
    scratch = fs::absolute(fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                           ("tw-fuzz-log-" + std::to_string(getpid())));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    });
    return 0;
}

namespace {

void prepare(varrow::internet::message2::message& report) {
    report.remove_header("Content-Transfer-Encoding");
    report.add_header("Content-Transfer-Encoding", "base64");
    report.charset = "utf-8";
    report.add_header("Subject", "TW:NUL  OS:10.0  ExitCode:-1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(tarnwick::fuzz::as_text(data, size));
    {
        std::ofstream log(scratch / "install.txt", std::ios::binary | std::ios::trunc);
        log.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        TW_FUZZ_CHECK(log.good());
    }
    unsigned mix = 0;
    for (unsigned char b : bytes) mix = mix * 31 + b;

    // The lines of the log's text set at once, when it converts.
    varrow::internet::message2::message held;
    prepare(held);
    bool converts = true;
    if (bytes.size() >= 3) {
        try {
            if (tarnwick::post::is_utf16_log(bytes))
                held.set_text(tarnwick::post::utf16_units(bytes));
            else
                held.set_text(bytes);
        } catch (const varrow::unicode::generic&) {
            converts = false;
        }
    }

    varrow::internet::message2::message report;
    prepare(report);
    tarnwick::post::log_reading reading;
    try {
        const current_folder in_scratch(scratch);
        reading = tarnwick::post::read_log(report, -1);
    } catch (const varrow::unicode::generic&) {
        TW_FUZZ_CHECK(!converts);
        return 0;
    }
    if (bytes.size() < 3) {
        TW_FUZZ_CHECK(reading.outcome == tarnwick::post::log_outcome::nothing_to_report);
        return 0;
    }
    TW_FUZZ_CHECK(converts);
    TW_FUZZ_CHECK(reading.outcome == tarnwick::post::log_outcome::analysed);
    const bool utf16 = tarnwick::post::is_utf16_log(bytes);
    TW_FUZZ_CHECK(reading.text_end == (utf16 ? bytes.size() & ~std::size_t{1} : bytes.size()));

    const std::vector<std::string> whole = held.lines();
    TW_FUZZ_CHECK(tarnwick::post::report_lines(report, reading, 0) == whole);
    const std::uint64_t whole_size = varrow::internet::smtp::message_size(whole);
    const std::uint64_t limit = whole_size * (mix % 256) / 256;
    if (limit > 0) {
        try {
            const std::vector<std::string> cut = tarnwick::post::report_lines(report, reading, limit);
            TW_FUZZ_CHECK(varrow::internet::smtp::message_size(cut) <= limit - tarnwick::post::trace_room(limit));
        } catch (const tarnwick::post::limit_too_small&) {
        }
    }
    reading.file.close();

    // The ANSI analysis in pieces gives the numbers and lines of the whole.
    if (!utf16) {
        const std::size_t piece = 1 + size % 13;
        tarnwick::post::subject_analysis analysis;
        tarnwick::post::failing_lines<char> lines(-1, 1);
        for (std::size_t i = 0; i < bytes.size(); i += piece) {
            analysis.feed(std::string_view(bytes).substr(i, piece));
            lines.feed(std::string_view(bytes).substr(i, piece));
        }
        TW_FUZZ_CHECK(analysis.product_number() == reading.product);
        TW_FUZZ_CHECK(analysis.setup_error_number() == reading.setup_error);
        TW_FUZZ_CHECK(lines.finish() == reading.failing);
        TW_FUZZ_CHECK(lines.line_end() == reading.line_end);
    }
    const std::string subject = tarnwick::post::subject_text(reading.product, 10, 0, -1, reading.setup_error, "");
    TW_FUZZ_CHECK(subject.rfind("TW:", 0) == 0);
    return 0;
}
