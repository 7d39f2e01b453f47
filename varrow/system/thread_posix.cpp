/*
 * Gives thread, mutex and condition over the C++ standard library, each keeping its platform part
 * in a native struct behind native_. A thread counts as running while native_ exists: start makes
 * it, join waits for the thread and drops it, and the destructor joins. Conditions wait on the
 * wrapping mutex itself, since condition_variable_any needs only its lock and unlock.
 */
#include "varrow/system/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace varrow::system {

struct thread::native {
    std::thread running;
};

thread::thread() noexcept = default;

thread::~thread() { join(); }

bool thread::start(entry function, void* context) {
    if (running()) return false;
    try {
        native_ = std::make_unique<native>();
        native_->running = std::thread([function, context] { function(context); });
    } catch (const std::system_error&) {
        native_.reset();
        return false;
    }
    return true;
}

void thread::join() noexcept {
    if (!running()) return;
    native_->running.join();
    native_.reset();
}

bool thread::running() const noexcept { return native_ != nullptr; }

struct mutex::native {
    std::mutex lock;
};

mutex::mutex() : native_(std::make_unique<native>()) {}
mutex::~mutex() = default;
void mutex::lock() noexcept { native_->lock.lock(); }
void mutex::unlock() noexcept { native_->lock.unlock(); }

struct condition::native {
    std::condition_variable_any variable;
};

condition::condition() : native_(std::make_unique<native>()) {}
condition::~condition() = default;
void condition::wait(mutex& held) noexcept { native_->variable.wait(held); }
void condition::wait_for(mutex& held, std::uint32_t milliseconds) noexcept {
    native_->variable.wait_for(held, std::chrono::milliseconds(milliseconds));
}
void condition::notify_one() noexcept { native_->variable.notify_one(); }

}  // namespace varrow::system
