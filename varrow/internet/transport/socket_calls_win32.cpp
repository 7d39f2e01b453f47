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

// Waits until the socket may be written to (or, with failures, until a
// connect has failed) or the limit has passed. Returns 0 when ready,
// WSAETIMEDOUT when the time ran out, or select's own error; failed tells
// whether the socket turned up among the failed ones.
long wait_writable(SOCKET socket, const deadline& limit, bool& failed) {
    fd_set writable;
    fd_set failures;
    FD_ZERO(&writable);
    FD_ZERO(&failures);
    FD_SET(socket, &writable);
    FD_SET(socket, &failures);
    const int left = limit.remaining_ms();
    timeval wait{left / 1000, (left % 1000) * 1000};
    const int ready = ::select(0, nullptr, &writable, &failures, &wait);
    if (ready == SOCKET_ERROR) return WSAGetLastError();
    if (ready == 0) return WSAETIMEDOUT;
    failed = FD_ISSET(socket, &failures) != 0;
    return 0;
}

// The outcome of a connect made without blocking: 0 for a connection, or
// the error code that ends the attempt (WSAETIMEDOUT when the limit passed).
long connect_within(SOCKET socket, const void* address, std::size_t size, std::uint32_t timeout_ms) {
    if (::connect(socket, static_cast<const sockaddr*>(address), static_cast<int>(size)) != SOCKET_ERROR) return 0;
    const long started = WSAGetLastError();
    if (started != WSAEWOULDBLOCK) return started;
    bool failed = false;
    const long waited = wait_writable(socket, deadline(timeout_ms), failed);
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

void connect(handle socket, const void* address, std::size_t size, std::uint32_t timeout_ms) {
    if (timeout_ms == 0) {
        if (::connect(native(socket), static_cast<const sockaddr*>(address), static_cast<int>(size)) == SOCKET_ERROR)
            raise_error(call::connect, WSAGetLastError());
        return;
    }
    // Only a connect that does not block can be given up in time; the
    // socket is blocking again before anything else uses it.
    if (const long error = set_non_blocking(native(socket), true)) raise_error(call::connect, error);
    const long error = connect_within(native(socket), address, size, timeout_ms);
    const long restored = set_non_blocking(native(socket), false);
    if (error != 0) raise_error(call::connect, error);
    if (restored != 0) raise_error(call::connect, restored);
}

std::size_t send(handle socket, const char* buffer, std::size_t length, std::uint32_t timeout_ms) {
    if (timeout_ms == 0) {
        const int result = ::send(native(socket), buffer, count_of(length), 0);
        if (result == SOCKET_ERROR) raise_error(call::send, WSAGetLastError());
        return static_cast<std::size_t>(result);
    }
    // A blocking send may wait for room without end (SO_SNDTIMEO leaves
    // the connection in an undefined state on Windows), so the send takes
    // only what fits at once, and the wait for room is ours. The socket is
    // blocking again before the receives use it.
    const deadline limit(timeout_ms);
    for (;;) {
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
        const long waited = wait_writable(native(socket), limit, failed);
        if (waited != 0) raise_error(call::send, waited);
    }
}

std::size_t recv(handle socket, char* buffer, std::size_t length) {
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
