// Runs under with_smtp_sink.sh, which starts a real SMTP server (aiosmtpd)
// on a loopback port and says where in TW_SMTP_SINK_PORT and
// TW_SMTP_SINK_FILE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "varrow/internet/address/address.h"
#include "varrow/internet/environment/environment.h"
#include "varrow/internet/smtp/smtp.h"

namespace {

// An unset variable gives an empty string, which the assertions below read as the test not being
// run by with_smtp_sink.sh.
std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Binary mode keeps each CR LF pair as received; a missing or unreadable file gives an empty
// string.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SmtpSink, ARealServerReceivesEnvelopeHeadersAndBody) {
    const std::string port = environment_value("TW_SMTP_SINK_PORT");
    const std::string received_file = environment_value("TW_SMTP_SINK_FILE");
    ASSERT_FALSE(port.empty()) << "run by with_smtp_sink.sh";
    ASSERT_FALSE(received_file.empty());

    // The lines that start with a dot, one of them a lone dot, must reach the sink exactly as
    // written, since the expected text below is built from these same lines unchanged.
    const varrow::internet::smtp::message_lines lines = {
        "Subject: TW:1234  OS:10.0  ExitCode:1603",
        "To: install-support@tarnwick.example",
        "Content-Transfer-Encoding: base64",
        "Content-Type: text/plain; charset=\"utf-8\"",
        "",
        "SW5zdGFsbGF0aW9uIGxvZw0K",
        ".leading dot",
        ".",
        "last line.",
    };
    varrow::internet::environment::environment environment;
    const varrow::internet::address::ip4 server("127.0.0.1", static_cast<std::uint16_t>(std::stoi(port)));
    varrow::internet::smtp::send_mail("installer", server, "install-support@tarnwick.example", "", lines);

    std::string content;
    // The expected body is every line followed by CR LF; the empty sender argument appears in the
    // sink's record as from=<>.
    for (const std::string& line : lines) content += line + "\r\n";
    EXPECT_EQ(file_text(received_file),
              "from=<>\nto=install-support@tarnwick.example\npeer=installer\n\n" + content);
}

}  // namespace
