#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "varrow/internet/transport/deadline.h"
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

namespace {

// What wait_for returns when the stop flag was set; no errno value.
constexpr int stopped = -1;

// Waits until the socket is ready for events, the limit (if any) has passed
// or stop is set; returns 0 when ready, ETIMEDOUT when the time ran out,
// `stopped`, or the error of poll itself. With a stop flag the wait goes in
// slices of stop_check_ms, so that the flag is seen in time whatever wakes
// the thread (a signal handler sets it on any thread).
int wait_for(int socket, short events, const deadline* limit, stop_flag stop) {
    for (;;) {
        if (stop && stop->load()) return stopped;
        int wait_ms = limit ? limit->remaining_ms() : -1;
        if (stop && (wait_ms < 0 || wait_ms > static_cast<int>(stop_check_ms))) wait_ms = stop_check_ms;
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, wait_ms);
        if (ready > 0) return 0;
        if (ready < 0) {
            if (errno != EINTR) return errno;
            continue;
        }
        if (!stop || (limit && limit->remaining_ms() == 0)) return ETIMEDOUT;
    }
}

// The outcome of a connect made without blocking: 0 for a connection, or
// the error code that ends the attempt (ETIMEDOUT when the limit passed,
// `stopped` when stop was set). A timeout_ms of 0 sets no limit.
int connect_within(int socket, const void* address, std::size_t size, std::uint32_t timeout_ms, stop_flag stop) {
    if (::connect(socket, static_cast<const sockaddr*>(address), static_cast<socklen_t>(size)) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    std::optional<deadline> limit;
    if (timeout_ms > 0) limit.emplace(timeout_ms);
    const int waited = wait_for(socket, POLLOUT, limit ? &*limit : nullptr, stop);
    if (waited != 0) return waited;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

}  // namespace

handle open_stream(int family) {
    const int socket = ::socket(family, SOCK_STREAM, 0);
    if (socket < 0) raise_error(call::socket, errno);
    return socket;
}

void connect(handle socket, const void* address, std::size_t size, std::uint32_t timeout_ms, stop_flag stop) {
    const int native = static_cast<int>(socket);
    if (stop && stop->load()) raise_stopped(call::connect);
    if (timeout_ms == 0 && !stop) {
        if (::connect(native, static_cast<const sockaddr*>(address), static_cast<socklen_t>(size)) != 0)
            raise_error(call::connect, errno);
        return;
    }
    // Only a connect that does not block can be given up in time; the
    // socket is blocking again before anything else uses it.
    const int flags = ::fcntl(native, F_GETFL);
    if (flags < 0 || ::fcntl(native, F_SETFL, flags | O_NONBLOCK) != 0) raise_error(call::connect, errno);
    const int error = connect_within(native, address, size, timeout_ms, stop);
    if (::fcntl(native, F_SETFL, flags) != 0 && error == 0) raise_error(call::connect, errno);
    if (error == stopped) raise_stopped(call::connect);
    if (error != 0) raise_error(call::connect, error);
}

std::size_t send(handle socket, const char* buffer, std::size_t length, std::uint32_t timeout_ms,
                 stop_flag stop) {
    const int native = static_cast<int>(socket);
    // MSG_NOSIGNAL: a peer that has gone away gives EPIPE, not SIGPIPE.
    if (timeout_ms == 0 && !stop) {
        const ssize_t result = ::send(native, buffer, length, MSG_NOSIGNAL);
        if (result < 0) raise_error(call::send, errno);
        return static_cast<std::size_t>(result);
    }
    // A blocking send with SO_SNDTIMEO would wait out its whole time-out
    // after a partial copy and count again from the next call; taking only
    // what fits and waiting for room ourselves bounds the time since the
    // last progress instead.
    std::optional<deadline> limit;
    if (timeout_ms > 0) limit.emplace(timeout_ms);
    for (;;) {
        if (stop && stop->load()) raise_stopped(call::send);
        const ssize_t result = ::send(native, buffer, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result >= 0) return static_cast<std::size_t>(result);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) raise_error(call::send, errno);
        const int waited = wait_for(native, POLLOUT, limit ? &*limit : nullptr, stop);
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
        const int waited = wait_for(static_cast<int>(socket), POLLIN, limit ? &*limit : nullptr, stop);
        if (waited == stopped) raise_stopped(call::recv);
        if (waited != 0) raise_error(call::recv, waited);
    }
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
