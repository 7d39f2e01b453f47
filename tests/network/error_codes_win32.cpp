/*
 * Builds the Windows list of error-code cases that the error-table test runs one by one, each
 * pairing a Winsock call and status with a callable that feeds the status to the library's raise
 * function and the class and description that raise must produce. Socket calls go through
 * socket_calls::raise_error, getaddrinfo and getnameinfo statuses through the resolver, and
 * WSAStartup and WSACleanup statuses through the environment's two raise functions. Each call also
 * gets one status outside its table, which must fall to the module's generic class with a status
 * text. A class of "none" with an empty description means the status must raise nothing.
 */
#include "varrow/system/win32.h"

#include <tuple>

#include "error_codes.h"
#include "varrow/internet/address/resolver.h"
#include "varrow/internet/environment/startup_tables.h"
#include "varrow/internet/transport/socket_calls.h"
#include "varrow/text.h"

namespace tw_test {

namespace {

using varrow::internet::transport::socket_calls::call;
namespace resolver = varrow::internet::address::resolver;
namespace environment = varrow::internet::environment;

// Prefix of the connection-failure classes; finer ones append a suffix, and WSAENOTCONN expects
// the prefix alone.
const std::string connection = "internet.transport.connection_failed";
// For socket calls WSAENETDOWN maps here, to not ready; the WSACleanup rows below map it to failed
// instead.
const std::string not_ready = "internet.environment.subsystem_not_ready";
// For socket calls WSANOTINITIALISED maps here, while resolver calls map it to not_ready and
// WSACleanup raises nothing for it.
const std::string failed = "internet.environment.subsystem_failed";

// The case is named "call CODE", e.g. "socket WSAEMFILE", and the lambda captures which and code
// by value, so the callable outlives this function.
error_code_case socket_case(call which, const char* call_name, long code, const char* code_name,
                            std::string category, std::string description) {
    return {std::string(call_name) + " " + code_name,
            [=] { varrow::internet::transport::socket_calls::raise_error(which, code); }, std::move(category),
            std::move(description)};
}

// The generic description for an unknown status, in eight lowercase hex digits: a status of 5
// reads "socket() returned status 0x00000005".
std::string status(const char* call_name, long code) {
    return varrow::format_text("%s() returned status 0x%.8x", call_name, static_cast<unsigned>(code));
}

}  // namespace

std::vector<error_code_case> error_code_cases() {
    // closesocket's WSAENOTSOCK raises nothing, yet its WSAENETDOWN and WSANOTINITIALISED raise;
    // WSAEINTR, operation_interrupted for connect, is outside closesocket's table and must come
    // out generic.
    std::vector<error_code_case> cases = {
        socket_case(call::socket, "socket", WSAENETDOWN, "WSAENETDOWN", not_ready, "socket() failed"),
        socket_case(call::socket, "socket", WSANOTINITIALISED, "WSANOTINITIALISED", failed, "socket() failed"),
        socket_case(call::socket, "socket", WSAEMFILE, "WSAEMFILE", "internet.transport", status("socket", WSAEMFILE)),
        socket_case(call::closesocket, "closesocket", WSAENOTSOCK, "WSAENOTSOCK", "none", ""),
        socket_case(call::closesocket, "closesocket", WSAENETDOWN, "WSAENETDOWN", not_ready, "closesocket() failed"),
        socket_case(call::closesocket, "closesocket", WSANOTINITIALISED, "WSANOTINITIALISED", failed, "closesocket() failed"),
        socket_case(call::closesocket, "closesocket", WSAEINTR, "WSAEINTR", "internet.transport", status("closesocket", WSAEINTR)),
        socket_case(call::setsockopt, "setsockopt", WSAENOTSOCK, "WSAENOTSOCK", "internet.transport.not_a_socket", "setsockopt() failed"),
        socket_case(call::setsockopt, "setsockopt", WSAENETDOWN, "WSAENETDOWN", not_ready, "setsockopt() failed"),
        socket_case(call::setsockopt, "setsockopt", WSANOTINITIALISED, "WSANOTINITIALISED", failed, "setsockopt() failed"),
        socket_case(call::setsockopt, "setsockopt", WSAEFAULT, "WSAEFAULT", "internet.transport", status("setsockopt", WSAEFAULT)),
        socket_case(call::connect, "connect", WSAEINTR, "WSAEINTR", "internet.transport.operation_interrupted", "connect() failed"),
        socket_case(call::connect, "connect", WSAENOTSOCK, "WSAENOTSOCK", "internet.transport.not_a_socket", "connect() failed"),
        socket_case(call::connect, "connect", WSAEADDRINUSE, "WSAEADDRINUSE", "internet.transport.address_in_use", "connect() failed"),
        socket_case(call::connect, "connect", WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL", "internet.transport.address_not_valid", "connect() failed"),
        socket_case(call::connect, "connect", WSAENETDOWN, "WSAENETDOWN", not_ready, "connect() failed"),
        socket_case(call::connect, "connect", WSAENETUNREACH, "WSAENETUNREACH", connection + ".network_unreachable", "connect() failed"),
        socket_case(call::connect, "connect", WSAETIMEDOUT, "WSAETIMEDOUT", connection + ".connection_timed_out", "connect() timed out"),
        socket_case(call::connect, "connect", WSAECONNREFUSED, "WSAECONNREFUSED", connection + ".connection_refused", "connect() failed"),
        socket_case(call::connect, "connect", WSAEHOSTUNREACH, "WSAEHOSTUNREACH", connection + ".host_unreachable", "connect() failed"),
        socket_case(call::connect, "connect", WSANOTINITIALISED, "WSANOTINITIALISED", failed, "connect() failed"),
        socket_case(call::connect, "connect", WSAEACCES, "WSAEACCES", "internet.transport", status("connect", WSAEACCES)),
    };
    // A receive that times out says "recv() failed", a send "send() timed out".
    for (const auto& [which, name, text, timed_out_text] :
         {std::tuple{call::recv, "recv", "recv() failed", "recv() failed"},
          std::tuple{call::send, "send", "send() failed", "send() timed out"}}) {
        // Shared by recv and send; WSAETIMEDOUT is the only row of the timed-out class, so it is
        // the only one that can expect "send() timed out".
        const std::vector<std::tuple<long, const char*, std::string>> table = {
            {WSAEINTR, "WSAEINTR", "internet.transport.operation_interrupted"},
            {WSAENOTSOCK, "WSAENOTSOCK", "internet.transport.not_a_socket"},
            {WSAENETDOWN, "WSAENETDOWN", not_ready},
            {WSAENETRESET, "WSAENETRESET", connection + ".connection_reset"},
            {WSAECONNABORTED, "WSAECONNABORTED", connection + ".connection_aborted"},
            {WSAECONNRESET, "WSAECONNRESET", connection + ".connection_reset"},
            {WSAENOTCONN, "WSAENOTCONN", connection},
            {WSAESHUTDOWN, "WSAESHUTDOWN", connection + ".connection_closed"},
            {WSAETIMEDOUT, "WSAETIMEDOUT", connection + ".connection_timed_out"},
            {WSANOTINITIALISED, "WSANOTINITIALISED", failed},
        };
        // Only rows of the timed-out class take timed_out_text: send WSAETIMEDOUT expects "send()
        // timed out", recv WSAETIMEDOUT "recv() failed", every other row the plain text.
        for (const auto& [code, code_name, category] : table)
            cases.push_back(socket_case(which, name, code, code_name, category,
                                        category == connection + ".connection_timed_out" ? timed_out_text : text));
        // WSAENOBUFS is in neither table, so for both calls it must come out as
        // "internet.transport" with the call's status text.
        cases.push_back(socket_case(which, name, WSAENOBUFS, "WSAENOBUFS", "internet.transport", status(name, WSAENOBUFS)));
    }
    // Each outer lambda takes a status and returns a nullary callable with it bound, the shape the
    // raise member of a case needs.
    const auto resolve = [](long code) { return [code] { resolver::raise_resolve_error(code); }; };
    const auto reverse = [](long code) { return [code] { resolver::raise_name_error(code); }; };
    const std::string not_found = "internet.address.host_not_found";
    // For a lookup, WSANOTINITIALISED means not ready, where the socket calls above expect
    // subsystem_failed.
    cases.push_back({"getaddrinfo WSANOTINITIALISED", resolve(WSANOTINITIALISED), not_ready, "GetAddrInfoA() failed"});
    cases.push_back({"getaddrinfo WSATYPE_NOT_FOUND", resolve(WSATYPE_NOT_FOUND), "internet.address.service_not_found",
                     "GetAddrInfoA() failed"});
    cases.push_back({"getaddrinfo WSAHOST_NOT_FOUND", resolve(WSAHOST_NOT_FOUND), not_found, "GetAddrInfoA() failed"});
    cases.push_back({"getaddrinfo WSANO_DATA", resolve(WSANO_DATA), not_found, "GetAddrInfoA() failed"});
    // The status text is written out rather than built by status(): it must equal WSATRY_AGAIN in
    // lowercase hex padded to eight digits, the form the library prints.
    cases.push_back({"getaddrinfo WSATRY_AGAIN", resolve(WSATRY_AGAIN), "internet.address",
                     "GetAddrInfoA() returned status 0x00002afa"});
    // A zero status from getnameinfo is success and must raise nothing.
    cases.push_back({"getnameinfo 0", reverse(0), "none", ""});
    cases.push_back({"getnameinfo WSANOTINITIALISED", reverse(WSANOTINITIALISED), not_ready, "GetNameInfoA() failed"});
    cases.push_back({"getnameinfo WSAHOST_NOT_FOUND", reverse(WSAHOST_NOT_FOUND), not_found, "GetNameInfoA() failed"});
    cases.push_back({"getnameinfo WSANO_DATA", reverse(WSANO_DATA), not_found, "GetNameInfoA() failed"});
    // WSAEFAULT is outside the reverse-lookup table, so it must come out generic; its hex text
    // follows the same eight-digit form.
    cases.push_back({"getnameinfo WSAEFAULT", reverse(WSAEFAULT), "internet.address",
                     "GetNameInfoA() returned status 0x0000271e"});
    // Start-up and shut-down statuses have their own raise functions, checked only on this
    // platform.
    const auto startup = [](long code) { return [code] { environment::raise_startup_error(code); }; };
    const auto shutdown = [](long code) { return [code] { environment::raise_shutdown_error(code); }; };
    // WSAStartup maps WSASYSNOTREADY to not ready and WSAVERNOTSUPPORTED to its own class;
    // WSAEPROCLIM is outside the table and comes out as "internet.environment" with its status.
    cases.push_back({"WSAStartup WSASYSNOTREADY", startup(WSASYSNOTREADY), not_ready, "WSAStartup() failed"});
    cases.push_back({"WSAStartup WSAVERNOTSUPPORTED", startup(WSAVERNOTSUPPORTED),
                     "internet.environment.version_not_supported", "WSAStartup() failed"});
    cases.push_back({"WSAStartup WSAEPROCLIM", startup(WSAEPROCLIM), "internet.environment",
                     "WSAStartup() returned status 0x00002753"});
    // For WSACleanup, WSAENETDOWN is subsystem_failed rather than not_ready, and WSANOTINITIALISED
    // raises nothing at all.
    cases.push_back({"WSACleanup WSAENETDOWN", shutdown(WSAENETDOWN), failed, "WSACleanup() failed"});
    cases.push_back({"WSACleanup WSANOTINITIALISED", shutdown(WSANOTINITIALISED), "none", ""});
    // WSAEINPROGRESS is outside WSACleanup's table, so it falls to the environment's generic class
    // with its status text.
    cases.push_back({"WSACleanup WSAEINPROGRESS", shutdown(WSAEINPROGRESS), "internet.environment",
                     "WSACleanup() returned status 0x00002734"});
    return cases;
}

}  // namespace tw_test
