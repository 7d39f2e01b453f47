#include "post/report_tool.h"

#include <exception>

#include "post/built_in.h"
#ifdef TW_KEEP_REPORTS
#include "post/kept_reports.h"
#endif
#include "post/log_analysis.h"
#include "post/platform.h"
#include "post/report_lines.h"
#include "post/sending_progress.h"
#include "varrow/internet/address/address.h"
#include "varrow/internet/environment/environment.h"
#include "varrow/internet/message2/message.h"
#include "varrow/internet/smtp/smtp.h"
#include "varrow/system/os_version.h"
#include "varrow/ui/ui.h"
#include "varrow/variant.h"

namespace tarnwick::post {

namespace {

constexpr char question_text[] =
    "We're very sorry, but the installation failed. Would you like to send an error report to help resolve "
    "this problem?";
constexpr char question_caption[] = "Installation failed";
constexpr char thanks_text[] = "Thank you. The error report has been submitted.";
constexpr char thanks_caption[] = "Report submitted";
constexpr char failure_caption[] = "Report not submitted";
#ifdef TW_KEEP_REPORTS
constexpr char kept_line[] = "The report has been kept and will be sent with the next installation.";
#endif

// The mail size limit for a server: the one it announced, else the
// build's; none when the build's is 0, whatever the server announced.
std::uint64_t size_limit_for(const varrow::internet::smtp::server_extensions& server) {
    if (built_in::mail_size_limit == 0) return 0;
    return server.size_limit.value_or(built_in::mail_size_limit);
}

// The sending options the build gives every report.
varrow::internet::smtp::mail_options mail_options_of_build() {
    varrow::internet::smtp::mail_options options;
    options.tls = built_in::mail_tls;
    options.server_name = built_in::mail_host;
    // Without a limit of its own the client announces no size either,
    // as the report tool did before it cut logs.
    options.announce_size = built_in::mail_size_limit != 0;
    return options;
}

#ifdef TW_KEEP_REPORTS
// Sends a kept report's lines as they are, to the same server with the
// same options as a new report; a long sending shows its progress and can
// be stopped like that of a new report (a stop is a failure that may pass:
// the report stays kept).
void send_kept_lines(const varrow::internet::smtp::message_lines& lines) {
    varrow::internet::environment::environment sockets;
    const varrow::internet::address::ip4 server(built_in::mail_host, built_in::mail_port);
    sending_progress progress;
    progress.message_ready(lines);
    progress.run(mail_options_of_build(), [&](const varrow::internet::smtp::mail_options& watched) {
        varrow::internet::smtp::send_mail(built_in::client_name, server, built_in::support_mailbox,
                                          built_in::sender, lines, watched);
    });
}

// After a failed send: keeps the report when the failure may pass, made as
// it would have gone out (`lines`, or made now with the build's limit when
// the server was never asked for them). True when it is kept.
bool keep_after_failure(const std::exception& error, const varrow::internet::message2::message& report,
                        log_reading& log, varrow::internet::smtp::message_lines& lines) {
    if (!failure_may_pass(error)) return false;
    try {
        if (lines.empty()) lines = report_lines(report, log, size_limit_for({}));
    } catch (const std::exception&) {
        return false;
    }
    return keep_report(lines);
}
#endif

// Asks, and on Yes sends the report with the log, made once the server's
// size limit is known; a long sending shows its progress and can be
// stopped (sending_progress). Whatever the sending raises is shown; the socket
// environment and everything built for the sending are gone by then (the
// message's lines once they are kept, where the failure may pass).
void ask_and_send(const varrow::internet::message2::message& report, log_reading& log) {
    varrow::internet::smtp::message_lines lines;
    try {
        if (!varrow::ui::question(question_text, question_caption)) return;
        varrow::internet::environment::environment sockets;
        const varrow::internet::address::ip4 server(built_in::mail_host, built_in::mail_port);
        sending_progress progress;
        const auto source = [&](const varrow::internet::smtp::server_extensions& extensions)
            -> const varrow::internet::smtp::message_lines& {
            lines = report_lines(report, log, size_limit_for(extensions));
            progress.message_ready(lines);
            return lines;
        };
        progress.run(mail_options_of_build(), [&](const varrow::internet::smtp::mail_options& watched) {
            varrow::internet::smtp::send_mail(built_in::client_name, server, built_in::support_mailbox,
                                              built_in::sender, source, watched);
        });
        varrow::ui::notice(thanks_text, thanks_caption);
    } catch (const std::exception& error) {
        std::string text = error.what();
#ifdef TW_KEEP_REPORTS
        if (keep_after_failure(error, report, log, lines)) text += std::string("\n") + kept_line;
#endif
        // The message is not held while the box waits for the user.
        varrow::internet::smtp::message_lines().swap(lines);
        varrow::ui::notice(text, failure_caption);
    }
}

}  // namespace

std::int32_t read_exit_code(const std::string& command_line) {
    return varrow::variant(command_line).as_integer();
}

bool is_ignored_exit_code(std::int32_t exit_code) {
    return exit_code == 0 || exit_code == 1602 || exit_code == 3010;
}

int report_failure(const std::string& command_line) {
#ifdef TW_KEEP_REPORTS
    // What earlier runs kept goes first, whatever this run's exit code:
    // the user agreed to send it when it was kept.
    send_kept_reports(send_kept_lines);
#endif
    const std::int32_t exit_code = read_exit_code(command_line);
    if (is_ignored_exit_code(exit_code)) return 0;

    varrow::internet::message2::message report;
    report.remove_header("Content-Transfer-Encoding");
    report.add_header("Content-Transfer-Encoding", "base64");
    report.add_header("To", std::string("\"") + built_in::display_name + "\" <" + built_in::support_mailbox + ">");
    // Before the log is read, so that the body is the log in UTF-8.
    report.charset = "utf-8";

    const varrow::system::os_version_number version = varrow::system::os_version();

    log_reading log = read_log(report, exit_code);
    if (log.outcome == log_outcome::not_opened) return 1;
    if (log.outcome == log_outcome::nothing_to_report) return 0;

    report.add_header("Subject", report_subject(log, version.major, version.minor, exit_code));
    ask_and_send(report, log);
    // The log stays open, shared for reading, until here.
    log.file.close();
    return 0;
}

int report_tool_main(const std::string& command_line) {
    try {
        return report_failure(command_line);
    } catch (const std::exception& error) {
        // For example a log whose bytes the ANSI code page rejects: raised
        // while the body is set, before the question.
        try {
            varrow::ui::notice(error.what(), failure_caption);
        } catch (...) {
        }
        return 0;
    }
}

}  // namespace tarnwick::post
