#pragma once
// Reading the setup log install.txt and condensing it into the report's
// subject. The log is read as a stream: what the report needs of it is
// gathered on the way, and the text itself is read again when the report
// is made (see report_lines.h), so no log is ever held whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "post/failing_lines.h"
#include "post/log_text.h"
#include "varrow/internet/message2/message.h"
#include "varrow/system/file.h"

namespace tarnwick::post {

// A decimal field: leading white space skipped, an optional sign, digits up
// to the first other character; no digits give 0 and values beyond the
// 32-bit range are clamped.
std::int32_t decimal_value(std::string_view field);

enum class log_outcome {
    not_opened,         // install.txt missing or not to be opened: status 1
    nothing_to_report,  // opened, but a read failed or gave fewer than 3 bytes
    analysed,           // everything below is set
};

// Where a chunk of the text begins, in file bytes and in the report's body.
struct log_checkpoint {
    std::uint64_t file_offset = 0;
    std::uint64_t body_offset = 0;
};

struct log_reading {
    log_outcome outcome = log_outcome::not_opened;
    // Open from the read until the caller's flow ends (shared for reading).
    varrow::system::file file;
    log_encoding encoding = log_encoding::ansi;
    // The text is the file's bytes [0, text_end): the log's size when it was
    // read (its low 32 bits), less a UTF-16 log's odd last byte.
    std::uint64_t text_end = 0;
    // The text in the report's charset: its code page and size in bytes.
    std::int32_t body_codepage = 0;
    std::uint64_t body_size = 0;
    // The start of every chunk of the text, in order (log_text_reader).
    std::vector<log_checkpoint> checkpoints;
    // The failing lines, most telling first, and the log's own line end.
    std::vector<log_span> failing;
    std::string line_end;
    // The numbers of the subject (0: not found).
    std::int32_t product = 0;
    std::int32_t setup_error = 0;
};

// Opens "install.txt" in the current directory and reads it once, as far as
// its size (the low 32 bits) when opened: a log that grows meanwhile is cut
// there, one that shrinks gives what is left. With 3 bytes or more it is
// analysed: ANSI text (the system's ANSI code page) or UTF-16 LE chosen by
// its first two bytes, converted into the report's charset (which must be
// set), with the subject's numbers found in the analysis text (the ANSI
// bytes, or the UTF-16 text in the ANSI code page) and the failing lines
// for exit_code found in the log's own text. Conversion errors pass out
// unchanged (the file is then closed again).
log_reading read_log(const varrow::internet::message2::message& report, std::int32_t exit_code);

// The number after "web/" up to the next "/"; failing that the number of the
// "ProductVersion = " line with its first two dots removed; 0 when neither
// marker is present or the field holds no number.
std::int32_t product_number(std::string_view analysis_text);

// The four characters in front of the first "." after "dialog SetupError"
// (searched from one character past the marker's end), read as a number; 0
// when the marker or the dot is missing.
std::int32_t setup_error_number(std::string_view analysis_text);

// The built-in download host's IPv4 address in dotted form, or empty.
// Raises nothing.
std::string download_address();

// The subject from its fragments: "TW:%i" (or "TW:NUL" for product 0; TW
// is the build's two-letter prefix),
// "  OS:%i.%i  ExitCode:%i", " (Error:%i)" unless error is 0 and
// " (download IP: %s)" unless address is empty.
std::string subject_text(std::int32_t product, std::uint32_t major, std::uint32_t minor, std::int32_t exit_code,
                         std::int32_t error, const std::string& address);

// The subject of the report for this log: its product and setup error
// numbers, then the download address, looked up now.
std::string report_subject(const log_reading& log, std::uint32_t major, std::uint32_t minor,
                           std::int32_t exit_code);
// The same for an analysis text held whole.
std::string report_subject(std::string_view analysis_text, std::uint32_t major, std::uint32_t minor,
                           std::int32_t exit_code);

}  // namespace tarnwick::post
