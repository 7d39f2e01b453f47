#include <optional>

#include "varrow/internet/transport/deadline.h"
#include "varrow/internet/transport/socket_calls.h"
#include "varrow/system/win32.h"

namespace varrow::internet::transport::socket_calls {

namespace {

SOCKET native(handle socket) { return static_cast<SOCKET>(socket); }

// Winsock takes an int count; a larger buffer goes through in several calls,
// which send_all and the receive callers make anyway.
int count_of(std::size_t length) { return length > 0x40000000 ? 0x40000000 : static_cast<int>(length); }

// Switches the socket between blocking and non-blocking mode; the Winsock
// error code, or 0.
long set_non_blocking(SOCKET socket, bool non_blocking) {
    u_long mode = non_blocking ? 1 : 0;
    return ::ioctlsocket(socket, FIONBIO, &mode) == SOCKET_ERROR ? WSAGetLastError() : 0;
}

// What wait_ready returns when the stop flag was set; no Winsock code.
constexpr long stopped = -1;

// Waits until the socket is ready (readable, or else writable; with
// failures too, so that a connect that failed ends the wait), the limit (if
// any) has passed or stop is set. Returns 0 when ready, WSAETIMEDOUT when
// the time ran out, `stopped`, or select's own error; failed tells whether
// the socket turned up among the failed ones. With a stop flag the wait
// goes in slices of stop_check_ms, so that the flag is seen in time.
long wait_ready(SOCKET socket, bool readable, const deadline* limit, stop_flag stop, bool& failed) {
    for (;;) {
        if (stop && stop->load()) return stopped;
        fd_set ready;
        fd_set failures;
        FD_ZERO(&ready);
        FD_ZERO(&failures);
        FD_SET(socket, &ready);
        FD_SET(socket, &failures);
        int wait_ms = limit ? limit->remaining_ms() : -1;
        if (stop && (wait_ms < 0 || wait_ms > static_cast<int>(stop_check_ms))) wait_ms = stop_check_ms;
        timeval wait{wait_ms / 1000, (wait_ms % 1000) * 1000};
        const int count = ::select(0, readable ? &ready : nullptr, readable ? nullptr : &ready, &failures,
                                   wait_ms < 0 ? nullptr : &wait);
        if (count == SOCKET_ERROR) return WSAGetLastError();
        if (count > 0) {
            failed = FD_ISSET(socket, &failures) != 0;
            return 0;
        }
        if (!stop || (limit && limit->remaining_ms() == 0)) return WSAETIMEDOUT;
    }
}

// The outcome of a connect made without blocking: 0 for a connection, or
// the error code that ends the attempt (WSAETIMEDOUT when the limit passed,
// `stopped` when stop was set). A timeout_ms of 0 sets no limit.
long connect_within(SOCKET socket, const void* address, std::size_t size, std::uint32_t timeout_ms,
                    stop_flag stop) {
    if (::connect(socket, static_cast<const sockaddr*>(address), static_cast<int>(size)) != SOCKET_ERROR) return 0;
    const long started = WSAGetLastError();
    if (started != WSAEWOULDBLOCK) return started;
    std::optional<deadline> limit;
    if (timeout_ms > 0) limit.emplace(timeout_ms);
    bool failed = false;
    const long waited = wait_ready(socket, false, limit ? &*limit : nullptr, stop, failed);
    if (waited != 0 || !failed) return waited;
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == SOCKET_ERROR)
        return WSAGetLastError();
    // A failed socket without an error code still did not connect.
    return error != 0 ? error : WSAECONNREFUSED;
}

}  // namespace

condition classify(long code) {
    switch (code) {
    case WSAEINTR: return condition::interrupted;
    case WSAENOTSOCK: return condition::not_a_socket;
    case WSAEADDRINUSE: return condition::address_in_use;
    case WSAEADDRNOTAVAIL: return condition::address_not_available;
    case WSAENETDOWN: return condition::network_down;
    case WSAENETUNREACH: return condition::network_unreachable;
    case WSAENETRESET: return condition::network_reset;
    case WSAECONNABORTED: return condition::connection_aborted;
    case WSAECONNRESET: return condition::connection_reset;
    case WSAENOTCONN: return condition::not_connected;
    case WSAESHUTDOWN: return condition::shut_down;
    case WSAETIMEDOUT: return condition::timed_out;
    case WSAECONNREFUSED: return condition::connection_refused;
    case WSAEHOSTUNREACH: return condition::host_unreachable;
    case WSANOTINITIALISED: return condition::not_initialised;
    // Winsock reports a receive that outlasts SO_RCVTIMEO as WSAETIMEDOUT;
    // WSAEWOULDBLOCK comes only from non-blocking sockets and stays other.
    default: return condition::other;
    }
}

long last_error() { return WSAGetLastError(); }

handle open_stream(int family) {
    const SOCKET socket = ::socket(family, SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET) raise_error(call::socket, WSAGetLastError());
    return static_cast<handle>(socket);
}

void connect(handle socket, const void* address, std::size_t size, std::uint32_t timeout_ms, stop_flag stop) {
    if (stop && stop->load()) raise_stopped(call::connect);
    if (timeout_ms == 0 && !stop) {
        if (::connect(native(socket), static_cast<const sockaddr*>(address), static_cast<int>(size)) == SOCKET_ERROR)
            raise_error(call::connect, WSAGetLastError());
        return;
    }
    // Only a connect that does not block can be given up in time; the
    // socket is blocking again before anything else uses it.
    if (const long error = set_non_blocking(native(socket), true)) raise_error(call::connect, error);
    const long error = connect_within(native(socket), address, size, timeout_ms, stop);
    const long restored = set_non_blocking(native(socket), false);
    if (error == stopped) raise_stopped(call::connect);
    if (error != 0) raise_error(call::connect, error);
    if (restored != 0) raise_error(call::connect, restored);
}

std::size_t send(handle socket, const char* buffer, std::size_t length, std::uint32_t timeout_ms,
                 stop_flag stop) {
    if (timeout_ms == 0 && !stop) {
        const int result = ::send(native(socket), buffer, count_of(length), 0);
        if (result == SOCKET_ERROR) raise_error(call::send, WSAGetLastError());
        return static_cast<std::size_t>(result);
    }
    // A blocking send may wait for room without end (SO_SNDTIMEO leaves
    // the connection in an undefined state on Windows), so the send takes
    // only what fits at once, and the wait for room is ours. The socket is
    // blocking again before the receives use it.
    std::optional<deadline> limit;
    if (timeout_ms > 0) limit.emplace(timeout_ms);
    for (;;) {
        if (stop && stop->load()) raise_stopped(call::send);
        if (const long error = set_non_blocking(native(socket), true)) raise_error(call::send, error);
        const int result = ::send(native(socket), buffer, count_of(length), 0);
        const long error = result == SOCKET_ERROR ? WSAGetLastError() : 0;
        const long restored = set_non_blocking(native(socket), false);
        if (result != SOCKET_ERROR) {
            if (restored != 0) raise_error(call::send, restored);
            return static_cast<std::size_t>(result);
        }
        if (error != WSAEWOULDBLOCK) raise_error(call::send, error);
        bool failed = false;
        const long waited = wait_ready(native(socket), false, limit ? &*limit : nullptr, stop, failed);
        if (waited == stopped) raise_stopped(call::send);
        if (waited != 0) raise_error(call::send, waited);
    }
}

std::size_t recv(handle socket, char* buffer, std::size_t length, stop_flag stop, std::uint32_t timeout_ms) {
    if (stop) {
        // The socket's receive time-out only bounds a recv that blocks; this
        // wait comes first, so it keeps the same limit itself.
        std::optional<deadline> limit;
        if (timeout_ms > 0) limit.emplace(timeout_ms);
        bool failed = false;
        const long waited = wait_ready(native(socket), true, limit ? &*limit : nullptr, stop, failed);
        if (waited == stopped) raise_stopped(call::recv);
        if (waited != 0) raise_error(call::recv, waited);
    }
    const int result = ::recv(native(socket), buffer, count_of(length), 0);
    if (result == SOCKET_ERROR) raise_error(call::recv, WSAGetLastError());
    return static_cast<std::size_t>(result);
}

void close(handle socket) {
    if (::closesocket(native(socket)) == SOCKET_ERROR) raise_error(call::closesocket, WSAGetLastError());
}

bool set_receive_timeout(handle socket, std::uint32_t milliseconds) {
    // Winsock takes the time-out as a DWORD count of milliseconds.
    const DWORD value = milliseconds;
    return ::setsockopt(native(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                        sizeof value) != SOCKET_ERROR;
}

}  // namespace varrow::internet::transport::socket_calls
