/*
 * Runs one scripted connection on a background thread started by the constructor: play accepts a
 * single client, executes the steps in order, and appends every byte received to received_.
 * consumed_ marks how far the expect and take steps have matched that data, so each step looks
 * only at bytes after the previous match. received() and problem() join the thread before reading
 * its results, and stop() wakes a hold step through the mutex and condition variable.
 */
#include "script_server.h"

#include <algorithm>
#include <chrono>

namespace tw_test {

script_server::script_server(std::vector<step> script)
    : script_(std::move(script)), listener_(test_socket::listen_loopback()) {
    // Without a listener no thread starts and port_ stays 0, so received() and problem() return at
    // once.
    if (!listener_.valid()) {
        problem_ = "no listener";
        return;
    }
    port_ = listener_.local_port();
    // Started last, after port_ is set.
    thread_ = std::thread([this] { play(); });
}

script_server::~script_server() {
    // Ends any hold step first so the join need not wait out its full time.
    stop();
    if (thread_.joinable()) thread_.join();
}

std::string script_server::received() {
    // Once joined the thread no longer appends to received_; later calls find it not joinable and
    // return the same string.
    if (thread_.joinable()) thread_.join();
    return received_;
}

void script_server::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so the hold step's wait predicate cannot miss it.
        stop_ = true;
    }
    stopped_.notify_all();
}

std::string script_server::problem() {
    if (thread_.joinable()) thread_.join();
    return problem_;
}

bool script_server::wait_for_text(test_socket& peer, const std::string& text, std::size_t from,
                                  std::size_t& found) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(server_wait_ms);
    for (;;) {
        // Example: with text ".\r\n" and 10 unmatched bytes, from moves to 8, so the next search
        // rescans only the last 2 bytes plus new ones.
        found = received_.find(text, from);
        if (found != std::string::npos) return true;
        // What was searched holds no match; only its last bytes may begin
        // one. Scanning it again for every receive made a large DATA phase
        // quadratic, slow enough to stall the client under test.
        if (received_.size() >= text.size()) from = std::max(from, received_.size() - text.size() + 1);
        // Checked after searching, so bytes that arrived just before the deadline are still
        // matched.
        if (std::chrono::steady_clock::now() > deadline) return false;
        // receive appends what arrives within 200 ms; on close a last search covers the final
        // bytes.
        if (peer.receive(received_, 200) == test_socket::result::closed) {
            found = received_.find(text, from);
            return found != std::string::npos;
        }
    }
}

void script_server::play() {
    test_socket peer = listener_.accept(server_wait_ms);
    if (!peer.valid()) {
        problem_ = "no client connected";
        return;
    }
    for (const step& current : script_) {
        std::size_t found = 0;
        switch (current.what) {
        case step::kind::send:
            if (!peer.send_all(current.bytes)) {
                problem_ = "send failed";
                return;
            }
            break;
        case step::kind::expect_line:
            if (!wait_for_text(peer, "\r\n", consumed_, found)) {
                problem_ = "no line after: " + received_;
                return;
            }
            // The next step starts right after this line's CR LF.
            consumed_ = found + 2;
            break;
        case step::kind::expect_data:
            // The data ends with "." CR LF at the start of a line; an empty
            // message is that line alone.
            if (!wait_for_text(peer, ".\r\n", consumed_, found)) {
                problem_ = "no data end after: " + received_.substr(0, 200);
                return;
            }
            // A match counts only at the start of the data or right after CR LF; otherwise the
            // search goes on from one byte past the false match.
            while (found != consumed_ && received_.compare(found - 2, 2, "\r\n") != 0) {
                if (!wait_for_text(peer, ".\r\n", found + 1, found)) {
                    problem_ = "no data end";
                    return;
                }
            }
            consumed_ = found + 3;
            break;
        case step::kind::take: {
            // Counted from the last match, so bytes already received beyond it count towards
            // amount.
            const std::size_t wanted = consumed_ + static_cast<std::size_t>(current.amount);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(server_wait_ms);
            while (received_.size() < wanted && std::chrono::steady_clock::now() < deadline)
                if (peer.receive(received_, 200) == test_socket::result::closed) break;
            if (received_.size() < wanted) {
                problem_ = "fewer bytes than expected";
                return;
            }
            consumed_ = wanted;
            break;
        }
        case step::kind::pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(current.amount));
            break;
        case step::kind::hold: {
            std::unique_lock<std::mutex> lock(mutex_);
            // Nothing is read meanwhile; the predicate also covers a stop() that came before the
            // wait.
            stopped_.wait_for(lock, std::chrono::milliseconds(current.amount), [this] { return stop_; });
            peer.close();
            return;
        }
        case step::kind::close:
            // Ends play with no closing read loop, so received() returns at once.
            peer.close();
            return;
        case step::kind::reset:
            peer.reset();
            return;
        }
    }
    // Silent to the end: record whatever else comes until the client closes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(server_wait_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto got = peer.receive(received_, 200);
        // The client closing, or the connection failing, ends the script with no problem recorded.
        if (got == test_socket::result::closed || got == test_socket::result::failed) return;
    }
    problem_ = "client did not close";
}

}  // namespace tw_test
