#pragma once
// The platform's socket calls in a neutral form. A failed call raises by its
// call's table: the platform file classifies the error code into a
// condition, and the one table of the call (socket_errors.cpp, the same on
// every platform) maps the condition to a class raised with the call's
// failure text, "<call>() failed". A condition outside the table raises
// transport::generic with the call's status text, "<call>() returned status
// 0x%.8x" with the platform's error code.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace varrow::internet::transport::socket_calls {

// Wide enough for SOCKET on Win64 and for a file descriptor; INVALID_SOCKET
// (all bits set) and -1 are both -1 here.
using handle = std::intptr_t;
inline constexpr handle invalid = -1;

enum class call { socket, connect, setsockopt, recv, send, closesocket };

// What a failed socket call reported, whatever the platform's code for it.
// A platform without a condition never reports it.
enum class condition {
    interrupted,            // WSAEINTR, EINTR
    not_a_socket,           // WSAENOTSOCK; ENOTSOCK and EBADF
    address_in_use,         // WSAEADDRINUSE, EADDRINUSE
    address_not_available,  // WSAEADDRNOTAVAIL, EADDRNOTAVAIL
    network_down,           // WSAENETDOWN, ENETDOWN
    network_unreachable,    // WSAENETUNREACH, ENETUNREACH
    network_reset,          // WSAENETRESET, ENETRESET
    connection_aborted,     // WSAECONNABORTED, ECONNABORTED
    connection_reset,       // WSAECONNRESET, ECONNRESET
    not_connected,          // WSAENOTCONN, ENOTCONN
    shut_down,              // WSAESHUTDOWN; ESHUTDOWN and EPIPE
    timed_out,              // WSAETIMEDOUT, ETIMEDOUT
    connection_refused,     // WSAECONNREFUSED, ECONNREFUSED
    host_unreachable,       // WSAEHOSTUNREACH, EHOSTUNREACH
    would_block,            // EAGAIN, EWOULDBLOCK (POSIX only)
    not_initialised,        // WSANOTINITIALISED (Winsock only)
    other,                  // any code no table names
};

// The condition the platform's error code stands for; other for a code
// that no table names. Raises nothing.
condition classify(long code);

// The calling thread's last socket error code (WSAGetLastError or errno).
long last_error();

// A request to give up, set by another thread or a signal handler: once the
// flag is true, a call below that waits (for a connection, for room to send,
// for data) raises operation_interrupted with "<call>() stopped" within
// about stop_check_ms, and a call made then raises so before it waits.
// Null: nothing stops the calls.
using stop_flag = const std::atomic<bool>*;
inline constexpr std::uint32_t stop_check_ms = 100;

// Raises operation_interrupted with "<call>() stopped".
[[noreturn]] void raise_stopped(call which);

// Raises for code by the call's table. Returns normally only for closesocket
// and the code that counts as success there (not_a_socket: WSAENOTSOCK,
// ENOTSOCK, EBADF); every other code raises.
void raise_error(call which, long code);

// socket(family, SOCK_STREAM, 0); raises by the socket table and then holds
// no socket.
handle open_stream(int family);
// connect(); raises by the connect table. With timeout_ms above 0 a connect
// still pending after that many milliseconds is given up and raises as a
// time-out ("connect() timed out"); 0 leaves the wait to the platform, or,
// with stop given, sets no limit. The socket stays open and blocking either
// way; closing it is the caller's.
void connect(handle socket, const void* address, std::size_t size, std::uint32_t timeout_ms,
             stop_flag stop = nullptr);
// One send() of up to length bytes; returns the count (0 when nothing was
// taken); raises by the send table. With timeout_ms above 0 it takes only
// what fits at once and waits at most that long for room for the first
// byte, then raises as a time-out ("send() timed out"); 0 blocks until all
// is taken, or, with stop given, waits for room without a limit. Never
// raises SIGPIPE.
std::size_t send(handle socket, const char* buffer, std::size_t length, std::uint32_t timeout_ms,
                 stop_flag stop = nullptr);
// One recv() of up to length bytes; returns the count (0: the peer closed);
// raises by the recv table. Without stop the call blocks (the socket's
// receive time-out bounds it); with stop it first waits for data itself, at
// most timeout_ms (0: without a limit), and a wait that outlasts it raises
// as the receive time-out does (connection_timed_out, "recv() failed").
std::size_t recv(handle socket, char* buffer, std::size_t length, stop_flag stop = nullptr,
                 std::uint32_t timeout_ms = 0);
// closesocket(); raises by the closesocket table. The handle must not be
// used again whatever the result.
void close(handle socket);
// Sets the receive time-out (SO_RCVTIMEO) in milliseconds; false when the
// platform call failed, with its error code left for last_error(). Raises
// nothing.
bool set_receive_timeout(handle socket, std::uint32_t milliseconds);

}  // namespace varrow::internet::transport::socket_calls
