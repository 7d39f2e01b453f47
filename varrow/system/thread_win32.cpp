/*
 * Gives thread, mutex and condition over Win32: CreateThread, a slim reader/writer lock taken
 * exclusively, and a condition variable slept on with that lock. The thread's native part carries
 * the entry and its context to thread_routine, so it must outlive the thread: join waits for the
 * thread before dropping it, and the destructor joins.
 */
#include "varrow/system/thread.h"
#include "varrow/system/scoped_handle.h"
#include "varrow/system/win32.h"

namespace varrow::system {

namespace {

// A thread HANDLE from CreateThread: null when none, closed by CloseHandle.
struct thread_handle_traits {
    using value_type = HANDLE;
    static value_type invalid() noexcept { return nullptr; }
    static void close(value_type h) noexcept { CloseHandle(h); }
};

}  // namespace

struct thread::native {
    entry function = nullptr;
    void* context = nullptr;
    scoped_handle<thread_handle_traits> handle;
};

namespace {

// Runs on the new thread; parameter is the native part that start handed to CreateThread.
DWORD WINAPI thread_routine(LPVOID parameter) {
    const auto* n = static_cast<const thread::native*>(parameter);
    n->function(n->context);
    return 0;
}

}  // namespace

thread::thread() noexcept = default;

thread::~thread() { join(); }

bool thread::start(entry function, void* context) {
    if (running()) return false;
    native_ = std::make_unique<native>();
    // The function and context are stored before the thread is created, since thread_routine may
    // read them at once.
    native_->function = function;
    native_->context = context;
    native_->handle.reset(CreateThread(nullptr, 0, thread_routine, native_.get(), 0, nullptr));
    if (!native_->handle) {
        native_.reset();
        return false;
    }
    return true;
}

void thread::join() noexcept {
    if (!running()) return;
    WaitForSingleObject(native_->handle.get(), INFINITE);
    native_.reset();  // closes the handle
}

bool thread::running() const noexcept { return native_ != nullptr; }

struct mutex::native {
    SRWLOCK lock = SRWLOCK_INIT;
};

mutex::mutex() : native_(std::make_unique<native>()) {}
mutex::~mutex() = default;
void mutex::lock() noexcept { AcquireSRWLockExclusive(&native_->lock); }
void mutex::unlock() noexcept { ReleaseSRWLockExclusive(&native_->lock); }

struct condition::native {
    CONDITION_VARIABLE variable = CONDITION_VARIABLE_INIT;
};

condition::condition() : native_(std::make_unique<native>()) {}
condition::~condition() = default;

void condition::wait(mutex& held) noexcept {
    // Both waits reach into the mutex's native lock, which lock() takes exclusively; flag 0 tells
    // the call that the lock is held in exclusive mode.
    SleepConditionVariableSRW(&native_->variable, &held.native_->lock, INFINITE, 0);
}

void condition::wait_for(mutex& held, std::uint32_t milliseconds) noexcept {
    SleepConditionVariableSRW(&native_->variable, &held.native_->lock, milliseconds, 0);
}

void condition::notify_one() noexcept { WakeConditionVariable(&native_->variable); }

}  // namespace varrow::system
