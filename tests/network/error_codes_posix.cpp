/*
 * Builds the POSIX list of error-code cases that the error-table test runs through one by one.
 * Each case is named after a call and an errno or resolver status, holds a callable that feeds
 * that code to the library's raise function, and gives the class and description the raise must
 * produce. Socket calls (socket, closesocket, setsockopt, connect, recv, send) go through
 * socket_calls::raise_error, and getaddrinfo and getnameinfo statuses go through the resolver's
 * two raise functions. Each call also gets one code outside its table, which must fall to the
 * generic class with a status text. A class of "none" with an empty description means the code
 * must raise nothing.
 */
#include <netdb.h>

#include <cerrno>

#include "error_codes.h"
#include "varrow/internet/address/resolver.h"
#include "varrow/internet/transport/socket_calls.h"
#include "varrow/text.h"

namespace tw_test {

namespace {

using varrow::internet::transport::socket_calls::call;
namespace resolver = varrow::internet::address::resolver;

// Prefix of the connection-failure classes; the finer ones append a suffix such as
// ".connection_reset", and ENOTCONN expects the prefix alone.
const std::string connection = "internet.transport.connection_failed";

// The case is named "call CODE", e.g. "connect ECONNREFUSED", and the lambda captures which and
// code by value, so the callable outlives this function.
error_code_case socket_case(call which, const char* call_name, int code, const char* code_name,
                            std::string category, std::string description) {
    return {std::string(call_name) + " " + code_name,
            [=] { varrow::internet::transport::socket_calls::raise_error(which, code); }, std::move(category),
            std::move(description)};
}

// The generic description for a code no table knows, in eight lowercase hex digits: a code of 5
// reads "connect() returned status 0x00000005".
std::string status(const char* call_name, int code) {
    return varrow::format_text("%s() returned status 0x%.8x", call_name, static_cast<unsigned>(code));
}

}  // namespace

std::vector<error_code_case> error_code_cases() {
    // closesocket's EBADF and ENOTSOCK must raise nothing, while a closesocket EIO, like each
    // call's last row here, falls to the generic class.
    std::vector<error_code_case> cases = {
        socket_case(call::socket, "socket", ENETDOWN, "ENETDOWN", "internet.environment.subsystem_not_ready", "socket() failed"),
        socket_case(call::socket, "socket", EMFILE, "EMFILE", "internet.transport", status("socket", EMFILE)),
        socket_case(call::closesocket, "closesocket", EBADF, "EBADF", "none", ""),
        socket_case(call::closesocket, "closesocket", ENOTSOCK, "ENOTSOCK", "none", ""),
        socket_case(call::closesocket, "closesocket", EIO, "EIO", "internet.transport", status("closesocket", EIO)),
        socket_case(call::setsockopt, "setsockopt", ENOTSOCK, "ENOTSOCK", "internet.transport.not_a_socket", "setsockopt() failed"),
        socket_case(call::setsockopt, "setsockopt", EBADF, "EBADF", "internet.transport.not_a_socket", "setsockopt() failed"),
        socket_case(call::setsockopt, "setsockopt", EINVAL, "EINVAL", "internet.transport", status("setsockopt", EINVAL)),
        socket_case(call::connect, "connect", EINTR, "EINTR", "internet.transport.operation_interrupted", "connect() failed"),
        socket_case(call::connect, "connect", ENOTSOCK, "ENOTSOCK", "internet.transport.not_a_socket", "connect() failed"),
        socket_case(call::connect, "connect", EADDRINUSE, "EADDRINUSE", "internet.transport.address_in_use", "connect() failed"),
        socket_case(call::connect, "connect", EADDRNOTAVAIL, "EADDRNOTAVAIL", "internet.transport.address_not_valid", "connect() failed"),
        socket_case(call::connect, "connect", ENETDOWN, "ENETDOWN", "internet.environment.subsystem_not_ready", "connect() failed"),
        socket_case(call::connect, "connect", ENETUNREACH, "ENETUNREACH", connection + ".network_unreachable", "connect() failed"),
        socket_case(call::connect, "connect", ETIMEDOUT, "ETIMEDOUT", connection + ".connection_timed_out", "connect() timed out"),
        socket_case(call::connect, "connect", ECONNREFUSED, "ECONNREFUSED", connection + ".connection_refused", "connect() failed"),
        socket_case(call::connect, "connect", EHOSTUNREACH, "EHOSTUNREACH", connection + ".host_unreachable", "connect() failed"),
        socket_case(call::connect, "connect", EACCES, "EACCES", "internet.transport", status("connect", EACCES)),
    };
    // A receive that times out says "recv() failed", a send "send() timed out".
    for (const auto& [which, name, text, timed_out_text] :
         {std::tuple{call::recv, "recv", "recv() failed", "recv() failed"},
          std::tuple{call::send, "send", "send() failed", "send() timed out"}}) {
        // recv and send share this table; EAGAIN and EWOULDBLOCK count as timeouts, being what a
        // blocking call reports when its socket's send or receive timeout runs out.
        const std::vector<std::tuple<int, const char*, std::string>> table = {
            {EINTR, "EINTR", "internet.transport.operation_interrupted"},
            {ENOTSOCK, "ENOTSOCK", "internet.transport.not_a_socket"},
            {EBADF, "EBADF", "internet.transport.not_a_socket"},
            {ENETDOWN, "ENETDOWN", "internet.environment.subsystem_not_ready"},
            {ENETRESET, "ENETRESET", connection + ".connection_reset"},
            {ECONNABORTED, "ECONNABORTED", connection + ".connection_aborted"},
            {ECONNRESET, "ECONNRESET", connection + ".connection_reset"},
            {ENOTCONN, "ENOTCONN", connection},
            {EPIPE, "EPIPE", connection + ".connection_closed"},
            {ESHUTDOWN, "ESHUTDOWN", connection + ".connection_closed"},
            {ETIMEDOUT, "ETIMEDOUT", connection + ".connection_timed_out"},
            {EAGAIN, "EAGAIN", connection + ".connection_timed_out"},
            {EWOULDBLOCK, "EWOULDBLOCK", connection + ".connection_timed_out"},
        };
        // Only rows of the timed-out class take timed_out_text: send ETIMEDOUT expects "send()
        // timed out", recv ETIMEDOUT "recv() failed", and every other row the plain text.
        for (const auto& [code, code_name, category] : table)
            cases.push_back(socket_case(which, name, code, code_name, category,
                                        category == connection + ".connection_timed_out" ? timed_out_text : text));
        // ENOBUFS is in neither table, so for both calls it must come out as "internet.transport"
        // with the call's status text.
        cases.push_back(socket_case(which, name, ENOBUFS, "ENOBUFS", "internet.transport", status(name, ENOBUFS)));
    }
    // Each outer lambda takes a status and returns a nullary callable with it bound, the shape the
    // raise member of a case needs.
    const auto resolve = [](long code) { return [code] { resolver::raise_resolve_error(code); }; };
    const auto reverse = [](long code) { return [code] { resolver::raise_name_error(code); }; };
    // The resolver's texts name GetAddrInfoA() and GetNameInfoA() on this platform too, so these
    // expectations read the same as on Windows.
    const std::string not_found = "internet.address.host_not_found";
    cases.push_back({"getaddrinfo EAI_NONAME", resolve(EAI_NONAME), not_found, "GetAddrInfoA() failed"});
    cases.push_back({"getaddrinfo EAI_NODATA", resolve(EAI_NODATA), not_found, "GetAddrInfoA() failed"});
    cases.push_back({"getaddrinfo EAI_ADDRFAMILY", resolve(EAI_ADDRFAMILY), not_found, "GetAddrInfoA() failed"});
    cases.push_back({"getaddrinfo EAI_SERVICE", resolve(EAI_SERVICE), "internet.address.service_not_found",
                     "GetAddrInfoA() failed"});
    // EAI_AGAIN has no class of its own and must fall to the resolver's generic class, its status
    // formatted like the socket calls' ones.
    cases.push_back({"getaddrinfo EAI_AGAIN", resolve(EAI_AGAIN), "internet.address",
                     varrow::format_text("GetAddrInfoA() returned status 0x%.8x", static_cast<unsigned>(EAI_AGAIN))});
    // A zero status from getnameinfo is success and must raise nothing.
    cases.push_back({"getnameinfo 0", reverse(0), "none", ""});
    cases.push_back({"getnameinfo EAI_NONAME", reverse(EAI_NONAME), not_found, "GetNameInfoA() failed"});
    // Like EAI_AGAIN for lookups, EAI_FAIL is outside the reverse-lookup table and must come out
    // generic.
    cases.push_back({"getnameinfo EAI_FAIL", reverse(EAI_FAIL), "internet.address",
                     varrow::format_text("GetNameInfoA() returned status 0x%.8x", static_cast<unsigned>(EAI_FAIL))});
    return cases;
}

}  // namespace tw_test
