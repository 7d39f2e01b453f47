/*
 * Implements test_socket on Winsock, with a SOCKET cast to intptr_t as the handle. Each factory
 * starts Winsock once for the whole program before making its socket. Waits use select with a
 * timeval split from timeout_ms, so accept, receive and connect each end within their limit.
 */
#include "varrow/system/win32.h"

#include <utility>

#include "test_socket.h"

namespace tw_test {

namespace {

// 127.0.0.1 at port (host byte order; 0: any).
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}


// The test servers run beside the library's own start-up; Winsock counts
// start-ups, so one of our own for the whole test program is harmless.
struct winsock_started {
    // The result of WSAStartup is not checked; if it fails, the socket call that follows returns
    // INVALID_SOCKET and the caller gets an invalid test_socket.
    winsock_started() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~winsock_started() { WSACleanup(); }
};

// A function-local static is built once, on the first listen or connect, even with several
// threads, and WSACleanup runs at program exit.
void ensure_started() { static winsock_started started; }

// The invalid handle -1 converts to INVALID_SOCKET, the all-ones SOCKET value.
SOCKET native(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

bool wait_readable(SOCKET socket, int timeout_ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    // Winsock ignores select's first argument, hence 0. For example, 1500 ms becomes 1 s and
    // 500000 µs.
    timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    return ::select(0, &readable, nullptr, nullptr, &limit) > 0;
}

}  // namespace

test_socket test_socket::listen_loopback(int backlog) {
    ensure_started();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET) return {};
    test_socket owner(static_cast<std::intptr_t>(socket));
    const sockaddr_in address = loopback(0);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    if (::listen(socket, backlog) != 0) return {};
    return owner;
}

test_socket test_socket::connect_loopback(std::uint16_t port, int timeout_ms) {
    ensure_started();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET) return {};
    test_socket owner(static_cast<std::intptr_t>(socket));
    const sockaddr_in address = loopback(port);
    u_long non_blocking = 1;
    ::ioctlsocket(socket, FIONBIO, &non_blocking);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return owner;
    fd_set writable;
    fd_set failures;
    FD_ZERO(&writable);
    FD_ZERO(&failures);
    FD_SET(socket, &writable);
    FD_SET(socket, &failures);
    timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    // Winsock reports a failed non-blocking connect in the exception set, not the write set, so
    // both are watched, and a time-out or failure gives an invalid socket.
    if (::select(0, nullptr, &writable, &failures, &limit) <= 0 || FD_ISSET(socket, &failures)) return {};
    return owner;
}

std::uint16_t test_socket::local_port() const {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(native(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

test_socket test_socket::accept(int timeout_ms) const {
    if (!wait_readable(native(handle_), timeout_ms)) return {};
    const SOCKET socket = ::accept(native(handle_), nullptr, nullptr);
    return socket == INVALID_SOCKET ? test_socket() : test_socket(static_cast<std::intptr_t>(socket));
}

bool test_socket::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // Chunks of at most 65536 bytes keep the size within int; a 6 MiB block takes at least 96
        // sends.
        const int chunk = bytes.size() > 65536 ? 65536 : static_cast<int>(bytes.size());
        const int sent = ::send(native(handle_), bytes.data(), chunk, 0);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

test_socket::result test_socket::receive(std::string& out, int timeout_ms) {
    if (!wait_readable(native(handle_), timeout_ms)) return result::timed_out;
    char buffer[16384];
    const int count = ::recv(native(handle_), buffer, sizeof buffer, 0);
    if (count == SOCKET_ERROR) return result::failed;
    if (count == 0) return result::closed;
    out.append(buffer, static_cast<std::size_t>(count));
    return result::data;
}

void test_socket::close() {
    if (handle_ != -1) ::closesocket(native(std::exchange(handle_, -1)));
}

void test_socket::reset() {
    if (handle_ == -1) return;
    // Winsock's setsockopt takes the option as const char*, hence the cast.
    linger option{1, 0};
    ::setsockopt(native(handle_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option);
    close();
}

}  // namespace tw_test
