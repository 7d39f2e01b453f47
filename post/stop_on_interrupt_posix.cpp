#include <signal.h>

#include "post/stop_on_interrupt.h"

namespace tarnwick::post {

namespace {

// The handler may only store into a lock-free atomic.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);

std::atomic<std::atomic<bool>*> interrupt_target{nullptr};
struct sigaction previous_handling {};

extern "C" void on_interrupt(int) {
    if (std::atomic<bool>* stop = interrupt_target.load()) stop->store(true);
}

}  // namespace

stop_on_interrupt::stop_on_interrupt(std::atomic<bool>& stop) noexcept {
    // A process started with SIGINT ignored (in the background of a shell)
    // keeps it so.
    if (::sigaction(SIGINT, nullptr, &previous_handling) != 0 || previous_handling.sa_handler == SIG_IGN) return;
    interrupt_target.store(&stop);
    struct sigaction handling {};
    handling.sa_handler = &on_interrupt;
    sigemptyset(&handling.sa_mask);
    // Calls in progress go on; the sending's waits look at the flag on
    // their own, a tenth of a second at the most apart.
    handling.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGINT, &handling, &previous_handling) == 0;
    if (!installed_) interrupt_target.store(nullptr);
}

stop_on_interrupt::~stop_on_interrupt() {
    if (!installed_) return;
    ::sigaction(SIGINT, &previous_handling, nullptr);
    interrupt_target.store(nullptr);
}

}  // namespace tarnwick::post
