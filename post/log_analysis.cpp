/*
 * Reads install.txt once, as chunks from log_text_reader. For each chunk it records where the
 * chunk starts in the file and in the converted body, and feeds the text to subject_analysis (for
 * the product and setup error numbers) and to failing_lines (for the failing lines). The
 * log_reading it returns keeps the file and those checkpoints, so the text can later be read again
 * from any chunk start. The other functions build the report subject from the two numbers, the OS
 * version, the exit code and the download host's address, taken either from a finished reading or
 * from an analysis text held whole.
 */
#include "post/log_analysis.h"

#include "post/built_in.h"
#include "post/platform.h"
#include "post/subject_analysis.h"
#include "varrow/text.h"
#include "varrow/unicode/charset.h"
#include "varrow/variant.h"

#ifndef TW_PREFIX
#error "TW_PREFIX must be defined by the build"
#endif

namespace tarnwick::post {

namespace {

constexpr char log_name[] = "install.txt";

// The first three bytes of the log, or fewer when it has fewer or a read
// fails; the file is left positioned anywhere.
std::string first_bytes(varrow::system::file& file) {
    std::string start(3, '\0');
    std::size_t have = 0;
    while (have < start.size()) {
        std::uint32_t got = 0;
        // A short read is continued until three bytes are in; a failed read, or one that gives
        // nothing, ends the loop with what was read so far.
        if (!file.read(start.data() + have, static_cast<std::uint32_t>(start.size() - have), &got) || got == 0)
            break;
        have += got;
    }
    start.resize(have);
    return start;
}

}  // namespace

std::int32_t decimal_value(std::string_view field) {
    return varrow::variant(std::string(field)).as_integer();
}

log_reading read_log(const varrow::internet::message2::message& report, std::int32_t exit_code) {
    log_reading reading;
    reading.file = varrow::system::file::open_for_reading(log_name);
    if (!reading.file.is_open()) {
        reading.outcome = log_outcome::not_opened;
        return reading;
    }
    // Set before the early returns below, so that each of them, once the file is open, reports
    // nothing_to_report rather than not_opened.
    reading.outcome = log_outcome::nothing_to_report;

    // The size the file has now (its low 32 bits) bounds the text.
    const std::uint64_t size = reading.file.size_low();
    if (size < 3) return reading;
    const std::string start = first_bytes(reading.file);
    // Fewer bytes than the size promised means the file shrank after its size was taken.
    if (start.size() < 3) return reading;
    reading.encoding = is_utf16_log(start) ? log_encoding::utf16le : log_encoding::ansi;
    reading.body_codepage = varrow::unicode::codepage_of(report.charset);

    // The reader stops at `size`, so text added after the size was taken is not read.
    log_text_reader reader(reading.file, reading.encoding, size, reading.body_codepage);
    // first_bytes left the file positioned anywhere, so reading starts again at byte 0.
    if (!reader.seek(0)) return reading;
    subject_analysis subject;
    failing_lines<char> ansi_lines(exit_code, 1);
    failing_lines<char16_t> utf16_lines(exit_code, 2);
    // A UTF-16 log's analysis text holds at most one byte per code unit.
    std::size_t copy_room = static_cast<std::size_t>(size / 2);
    bool copying = true;
    text_chunk chunk;
    for (;;) {
        const log_text_reader::status status = reader.next(chunk);
        if (status == log_text_reader::status::failed) return reading;
        if (status == log_text_reader::status::end) break;
        // Pairs the chunk's file offset with the body bytes converted so far. If the first chunk
        // converts to 900,000 body bytes, the second checkpoint is {its begin, 900,000}.
        reading.checkpoints.push_back({chunk.begin, reading.body_size});
        reading.body_size += chunk.body.size();
        reading.text_end = chunk.end();
        if (reading.encoding == log_encoding::ansi) {
            // An ANSI log's raw bytes are the analysis text themselves; a UTF-16 log's units are
            // first copied into the ANSI code page.
            subject.feed(chunk.raw);
            ansi_lines.feed(chunk.raw);
        } else {
            if (copying) {
                const std::string copy = platform::ansi_copy(chunk.units, copy_room, copying);
                copy_room -= copy.size();
                subject.feed(copy);
            }
            utf16_lines.feed(chunk.units);
        }
    }
    // No chunk at all was read, so the reading stays nothing_to_report and its numbers and failing
    // lines are not filled in.
    if (reading.text_end == 0) return reading;

    reading.product = subject.product_number();
    reading.setup_error = subject.setup_error_number();
    if (reading.encoding == log_encoding::ansi) {
        reading.failing = ansi_lines.finish();
        reading.line_end = ansi_lines.line_end();
    } else {
        reading.failing = utf16_lines.finish();
        reading.line_end = utf16_lines.line_end();
    }
    reading.outcome = log_outcome::analysed;
    return reading;
}

// Each of these builds a fresh subject_analysis over the whole text, so the two numbers come from
// separate passes.
std::int32_t product_number(std::string_view analysis_text) {
    subject_analysis analysis;
    analysis.feed(analysis_text);
    return analysis.product_number();
}

std::int32_t setup_error_number(std::string_view analysis_text) {
    subject_analysis analysis;
    analysis.feed(analysis_text);
    return analysis.setup_error_number();
}

std::string download_address() {
    return platform::dotted_ipv4_address(built_in::download_host);
}

std::string subject_text(std::int32_t product, std::uint32_t major, std::uint32_t minor, std::int32_t exit_code,
                         std::int32_t error, const std::string& address) {
    std::string subject;
    // Example: product 0, OS 10.0, exit code 3, error 0 and an empty address give the prefix, then
    // ":NUL  OS:10.0  ExitCode:3".
    subject += product != 0 ? varrow::format_text(TW_PREFIX ":%i", product) : std::string(TW_PREFIX ":NUL");
    subject += varrow::format_text("  OS:%i.%i  ExitCode:%i", static_cast<int>(major), static_cast<int>(minor),
                                   exit_code);
    if (error != 0) subject += varrow::format_text(" (Error:%i)", error);
    if (!address.empty()) subject += varrow::format_text(" (download IP: %s)", address.c_str());
    return subject;
}

std::string report_subject(const log_reading& log, std::uint32_t major, std::uint32_t minor,
                           std::int32_t exit_code) {
    // The address is looked up again on every call.
    return subject_text(log.product, major, minor, exit_code, log.setup_error, download_address());
}

std::string report_subject(std::string_view analysis_text, std::uint32_t major, std::uint32_t minor,
                           std::int32_t exit_code) {
    subject_analysis analysis;
    analysis.feed(analysis_text);
    return subject_text(analysis.product_number(), major, minor, exit_code, analysis.setup_error_number(),
                        download_address());
}

}  // namespace tarnwick::post
