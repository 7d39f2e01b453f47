// Compiled once per program, each with its own values: the product takes the
// build's cache variables, the test builds loopback values.
#include "post/built_in.h"

#ifdef TW_MAIL_PORT_FROM_ENVIRONMENT
#include <cstdlib>
#include <string_view>
#endif

#if !defined(TW_SUPPORT_MAILBOX) || !defined(TW_MAIL_HOST) || !defined(TW_MAIL_PORT) || \
    !defined(TW_DOWNLOAD_HOST) || !defined(TW_MAIL_TLS) || !defined(TW_MAIL_SIZE_LIMIT)
#error "the built-in values of the report tool must be given as compile definitions"
#endif

static_assert(TW_MAIL_PORT > 0 && TW_MAIL_PORT <= 65535, "the mail port must be a TCP port number");

namespace tarnwick::post::built_in {

#ifdef TW_MAIL_PORT_FROM_ENVIRONMENT
namespace {

// TW_TEST_MAIL_PORT when it holds a port number (1 to 65535, decimal
// digits only); the built-in port otherwise.
std::uint16_t port_from_environment() {
    const char* text = std::getenv("TW_TEST_MAIL_PORT");
    if (!text) return TW_MAIL_PORT;
    const std::string_view digits(text);
    if (digits.empty() || digits.size() > 5) return TW_MAIL_PORT;
    std::uint32_t port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return TW_MAIL_PORT;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return port >= 1 && port <= 65535 ? static_cast<std::uint16_t>(port) : TW_MAIL_PORT;
}

}  // namespace
#endif

const char support_mailbox[] = TW_SUPPORT_MAILBOX;
const char display_name[] = "Installation Support";
const char mail_host[] = TW_MAIL_HOST;
#ifdef TW_MAIL_PORT_FROM_ENVIRONMENT
const std::uint16_t mail_port = port_from_environment();
#else
const std::uint16_t mail_port = TW_MAIL_PORT;
#endif
const varrow::internet::smtp::tls_policy mail_tls = varrow::internet::smtp::tls_policy::TW_MAIL_TLS;
const char download_host[] = TW_DOWNLOAD_HOST;
const char client_name[] = "installer";
const char sender[] = "";
const std::uint64_t mail_size_limit = TW_MAIL_SIZE_LIMIT;

}  // namespace tarnwick::post::built_in
