#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "varrow/internet/transport/socket_calls.h"

namespace varrow::internet::transport::socket_calls {

condition classify(long code) {
    // EAGAIN and EWOULDBLOCK may be one value, so they cannot both be cases.
    if (code == EAGAIN || code == EWOULDBLOCK) return condition::would_block;
    switch (code) {
    case EINTR: return condition::interrupted;
    // An invalid descriptor is as much no socket as WSAENOTSOCK's.
    case EBADF:
    case ENOTSOCK: return condition::not_a_socket;
    case EADDRINUSE: return condition::address_in_use;
    case EADDRNOTAVAIL: return condition::address_not_available;
    case ENETDOWN: return condition::network_down;
    case ENETUNREACH: return condition::network_unreachable;
    case ENETRESET: return condition::network_reset;
    case ECONNABORTED: return condition::connection_aborted;
    case ECONNRESET: return condition::connection_reset;
    case ENOTCONN: return condition::not_connected;
    // A send after a shut-down gives EPIPE here (MSG_NOSIGNAL), WSAESHUTDOWN
    // on Winsock.
    case EPIPE:
    case ESHUTDOWN: return condition::shut_down;
    case ETIMEDOUT: return condition::timed_out;
    case ECONNREFUSED: return condition::connection_refused;
    case EHOSTUNREACH: return condition::host_unreachable;
    // BSD sockets need no start-up, so nothing stands for not_initialised.
    default: return condition::other;
    }
}

long last_error() { return errno; }

handle open_stream(int family) {
    const int socket = ::socket(family, SOCK_STREAM, 0);
    if (socket < 0) raise_error(call::socket, errno);
    return socket;
}

void connect(handle socket, const void* address, std::size_t size) {
    if (::connect(static_cast<int>(socket), static_cast<const sockaddr*>(address), static_cast<socklen_t>(size)) != 0)
        raise_error(call::connect, errno);
}

std::size_t send(handle socket, const char* buffer, std::size_t length) {
    // MSG_NOSIGNAL: a peer that has gone away gives EPIPE, not SIGPIPE.
    const ssize_t result = ::send(static_cast<int>(socket), buffer, length, MSG_NOSIGNAL);
    if (result < 0) raise_error(call::send, errno);
    return static_cast<std::size_t>(result);
}

std::size_t recv(handle socket, char* buffer, std::size_t length) {
    const ssize_t result = ::recv(static_cast<int>(socket), buffer, length, 0);
    if (result < 0) raise_error(call::recv, errno);
    return static_cast<std::size_t>(result);
}

void close(handle socket) {
    if (::close(static_cast<int>(socket)) != 0) raise_error(call::closesocket, errno);
}

bool set_receive_timeout(handle socket, std::uint32_t milliseconds) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

}  // namespace varrow::internet::transport::socket_calls
