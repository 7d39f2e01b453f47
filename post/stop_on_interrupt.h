#pragma once
// The terminal's Ctrl-C as a request to stop (stop_on_interrupt_posix.cpp,
// stop_on_interrupt_win32.cpp).

#include <atomic>

namespace tarnwick::post {

// While it lives, SIGINT sets `stop` instead of ending the process (unless
// the process was started with SIGINT ignored: it stays ignored); the
// handling that was there before comes back at its end. One at a time.
// Windows: nothing (the programs are GUI programs without a console; the
// window's Stop button does this job). Raises nothing.
class stop_on_interrupt {
public:
    explicit stop_on_interrupt(std::atomic<bool>& stop) noexcept;
    ~stop_on_interrupt();
    stop_on_interrupt(const stop_on_interrupt&) = delete;
    stop_on_interrupt& operator=(const stop_on_interrupt&) = delete;

private:
    bool installed_ = false;
};

}  // namespace tarnwick::post
