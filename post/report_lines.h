#pragma once
// The report's wire form, made from the log when the report is sent: the
// whole log when the message fits the mail size limit, the log cut to fit
// otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "post/log_analysis.h"
#include "varrow/internet/message2/message.h"

namespace tarnwick::post {

// What a message is kept below a mail size limit, for the trace headers
// (Received and the like) that the servers on the way add and count: 4 KiB,
// or an eighth of a smaller limit.
std::uint64_t trace_room(std::uint64_t limit);

// The report's lines: its header block (report.lines(), whose text is never
// set) and the log's text, read again from the file, in the report's charset
// as base64 lines.
//
// When `limit` is 0 (none), or the whole message takes no more than `limit`
// less trace_room(limit) bytes on the wire, the text is the whole log:
// exactly the bytes of converting it at once. Otherwise only the log's
// beginning, its failing lines with what surrounds them, and its end are
// kept (spans_to_keep), in whole lines where lines are shorter than a few
// KiB, and in each place where text was left out one line, cut_marker with
// the log's own line end, says how many bytes of the log are missing there
// (preceded by a line end where the cut falls inside a line). The message
// is then at most `limit` less trace_room(limit) bytes.
//
// Needs an analysed `log`, whose file it reads. Raises log_changed when the
// log cannot be read again as it was analysed, limit_too_small when the
// limit leaves no room for the header block and one marker line, the
// conversion errors of the text and std::bad_alloc.
std::vector<std::string> report_lines(const varrow::internet::message2::message& report, log_reading& log,
                                      std::uint64_t limit);

}  // namespace tarnwick::post
