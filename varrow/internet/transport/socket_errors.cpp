// The one error table per socket call. The platform files only classify
// their codes (classify); which class a condition raises is decided here
// alone, so a condition added to a table holds on every platform.

#include <array>
#include <span>
#include <string>

#include "varrow/internet/environment/errors.h"
#include "varrow/internet/error_table.h"
#include "varrow/internet/transport/socket_calls.h"
#include "varrow/internet/transport/tcp/tcp.h"

namespace varrow::internet::transport::socket_calls {

namespace {

using tcp_base = tcp::base;
using row = error_table::row<condition>;
using error_table::raise_as;

// The transport calls take a network that is down for a socket library
// that is not ready, and a library that was never started for one that
// failed (name resolution maps the latter to not ready).
constexpr row socket_table[] = {
    {condition::network_down, raise_as<environment::subsystem_not_ready>},
    {condition::not_initialised, raise_as<environment::subsystem_failed>},
};

constexpr row closesocket_table[] = {
    // A handle that is no socket (any more) is closed as far as we care.
    {condition::not_a_socket, nullptr},
    {condition::network_down, raise_as<environment::subsystem_not_ready>},
    {condition::not_initialised, raise_as<environment::subsystem_failed>},
};

constexpr row setsockopt_table[] = {
    {condition::not_a_socket, raise_as<not_a_socket>},
    {condition::network_down, raise_as<environment::subsystem_not_ready>},
    {condition::not_initialised, raise_as<environment::subsystem_failed>},
};

constexpr row connect_table[] = {
    {condition::interrupted, raise_as<operation_interrupted>},
    {condition::not_a_socket, raise_as<not_a_socket>},
    {condition::address_in_use, raise_as<address_in_use>},
    {condition::address_not_available, raise_as<address_not_valid>},
    {condition::network_down, raise_as<environment::subsystem_not_ready>},
    {condition::network_unreachable, raise_as<tcp_base::network_unreachable>},
    // A connect that times out says so: the host may well be reachable and
    // only slow, or a packet filter swallows the attempt.
    {condition::timed_out, raise_as<tcp_base::connection_timed_out>, "connect() timed out"},
    {condition::connection_refused, raise_as<tcp_base::connection_refused>},
    {condition::host_unreachable, raise_as<tcp_base::host_unreachable>},
    {condition::not_initialised, raise_as<environment::subsystem_failed>},
};

// A receive and a send fail alike, but for the text of a time-out: a
// receive that got nothing keeps "recv() failed", a send that made no
// progress says "send() timed out".
constexpr std::array<row, 11> transfer_table(const char* timed_out_text) {
    return {{
        {condition::interrupted, raise_as<operation_interrupted>},
        {condition::not_a_socket, raise_as<not_a_socket>},
        {condition::network_down, raise_as<environment::subsystem_not_ready>},
        {condition::network_reset, raise_as<tcp_base::connection_reset>},
        {condition::connection_aborted, raise_as<tcp_base::connection_aborted>},
        {condition::connection_reset, raise_as<tcp_base::connection_reset>},
        {condition::not_connected, raise_as<tcp_base::connection_failed>},
        {condition::shut_down, raise_as<tcp_base::connection_closed>},
        {condition::timed_out, raise_as<tcp_base::connection_timed_out>, timed_out_text},
        // A blocking socket reports would-block only when its time-out ran
        // out.
        {condition::would_block, raise_as<tcp_base::connection_timed_out>, timed_out_text},
        {condition::not_initialised, raise_as<environment::subsystem_failed>},
    }};
}

constexpr auto receive_table = transfer_table(nullptr);
constexpr auto send_table = transfer_table("send() timed out");

struct call_table {
    const char* name;  // the call as its texts name it
    std::span<const row> rows;
};

call_table table_of(call which) {
    switch (which) {
    case call::socket: return {"socket", socket_table};
    case call::connect: return {"connect", connect_table};
    case call::setsockopt: return {"setsockopt", setsockopt_table};
    case call::recv: return {"recv", receive_table};
    case call::send: return {"send", send_table};
    case call::closesocket: return {"closesocket", closesocket_table};
    }
    // Not a call of the enumeration: every code takes the status form.
    return {"socket", {}};
}

}  // namespace

void raise_stopped(call which) {
    throw operation_interrupted(std::string(table_of(which).name) + "() stopped");
}

void raise_error(call which, long code) {
    const call_table table = table_of(which);
    error_table::raise_by<generic>(table.rows, classify(code), table.name, code);
}

}  // namespace varrow::internet::transport::socket_calls
