#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// True only when poll reports an event before timeout_ms; a time-out and a poll error both give
// false. A hang-up or error on the socket also counts as an event, so the following recv or accept
// then reports it.
bool wait_readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeout_ms) > 0;
}
}  // namespace

test_socket test_socket::listen_loopback(int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    // owner holds the descriptor from here on, and each failed step returns an invalid socket in
    // its place.
    test_socket owner(fd);
    const sockaddr_in address = loopback(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    if (::listen(fd, backlog) != 0) return {};
    return owner;
}

test_socket test_socket::connect_loopback(std::uint16_t port, int timeout_ms) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    test_socket owner(fd);
    const sockaddr_in address = loopback(port);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return owner;
    pollfd entry{fd, POLLOUT, 0};
    // POLLOUT comes when the connect finishes, whether it worked or not, and SO_ERROR then says
    // which. When no answer comes within timeout_ms, as when a full listener queue drops the
    // request, the result is an invalid socket, which is how unanswered_port tells that the queue
    // is full.
    if (::poll(&entry, 1, timeout_ms) <= 0) return {};
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return {};
    return owner;
}

std::uint16_t test_socket::local_port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

test_socket test_socket::accept(int timeout_ms) const {
    if (!wait_readable(static_cast<int>(handle_), timeout_ms)) return {};
    const int fd = ::accept(static_cast<int>(handle_), nullptr, nullptr);
    return fd < 0 ? test_socket() : test_socket(fd);
}

bool test_socket::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error here instead of raising
        // SIGPIPE. A short send moves the view on and loops, and a result of 0 counts as failure.
        const ssize_t sent = ::send(static_cast<int>(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// One recv per call adds at most 16384 bytes, so callers that want more must call again.
test_socket::result test_socket::receive(std::string& out, int timeout_ms) {
    if (!wait_readable(static_cast<int>(handle_), timeout_ms)) return result::timed_out;
    char buffer[16384];
    const ssize_t count = ::recv(static_cast<int>(handle_), buffer, sizeof buffer, 0);
    if (count < 0) return result::failed;
    if (count == 0) return result::closed;
    out.append(buffer, static_cast<std::size_t>(count));
    return result::data;
}

void test_socket::close() {
    if (handle_ != -1) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

// Linger on with a zero time makes close drop any unsent data and send the peer a reset instead of
// a FIN.
void test_socket::reset() {
    if (handle_ == -1) return;
    linger option{1, 0};
    ::setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    close();
}

}  // namespace tw_test
