#pragma once
// The values built into the report tool. They come from the build settings
// of the program being built (see post/CMakeLists.txt); nothing is read at
// run time, except in the test builds, whose mail port the environment may
// give (TW_TEST_MAIL_PORT), so that test runs on one machine each use a port
// of their own.

#include <cstdint>

#include "varrow/internet/smtp/smtp.h"

namespace tarnwick::post::built_in {

// Recipient of the report.
extern const char support_mailbox[];
// Display name in front of the mailbox in the To header.
extern const char display_name[];
// SMTP server that takes the report, and its port.
extern const char mail_host[];
extern const std::uint16_t mail_port;
// When the report is encrypted with STARTTLS.
extern const varrow::internet::smtp::tls_policy mail_tls;
// Host whose IPv4 address goes into the subject.
extern const char download_host[];
// Argument of the SMTP greeting.
extern const char client_name[];
// Reverse path of the mail: empty, the null sender.
extern const char sender[];
// The most octets a report may take on the wire when the mail server
// announces no limit of its own; 0: no limit, and the log is never cut.
extern const std::uint64_t mail_size_limit;

}  // namespace tarnwick::post::built_in
