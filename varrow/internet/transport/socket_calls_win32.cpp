#include "varrow/internet/transport/socket_calls.h"
#include "varrow/system/win32.h"

namespace varrow::internet::transport::socket_calls {

namespace {

SOCKET native(handle socket) { return static_cast<SOCKET>(socket); }

// Winsock takes an int count; a larger buffer goes through in several calls,
// which send_all and the receive callers make anyway.
int count_of(std::size_t length) { return length > 0x40000000 ? 0x40000000 : static_cast<int>(length); }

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

void connect(handle socket, const void* address, std::size_t size) {
    if (::connect(native(socket), static_cast<const sockaddr*>(address), static_cast<int>(size)) == SOCKET_ERROR)
        raise_error(call::connect, WSAGetLastError());
}

std::size_t send(handle socket, const char* buffer, std::size_t length) {
    const int result = ::send(native(socket), buffer, count_of(length), 0);
    if (result == SOCKET_ERROR) raise_error(call::send, WSAGetLastError());
    return static_cast<std::size_t>(result);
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
