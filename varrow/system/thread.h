#pragma once
// A second thread of the process, and the lock and condition by which two
// threads hand work to one another. Windows: CreateThread, a slim
// reader/writer lock and a condition variable of the system, so that the
// programs link no thread library of the C++ runtime; elsewhere the
// standard library's thread, mutex and condition variable.

#include <cstdint>
#include <memory>

namespace varrow::system {

// Runs one function on a thread of its own. Joined by join() or, at the
// latest, by the destructor.
class thread {
public:
    using entry = void (*)(void* context);

    thread() noexcept;
    ~thread();
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Starts function(context) on a new thread. False, with nothing
    // started, when the system gives no thread (or one runs already).
    bool start(entry function, void* context);
    // Waits until the thread has ended; returns at once when none runs.
    void join() noexcept;
    bool running() const noexcept;

    struct native;  // the platform's state

private:
    std::unique_ptr<native> native_;
};

// A lock between the threads of this process (not recursive), usable with
// std::lock_guard and std::unique_lock.
class mutex {
public:
    mutex();
    ~mutex();
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;

    void lock() noexcept;
    void unlock() noexcept;

private:
    friend class condition;
    struct native;
    std::unique_ptr<native> native_;
};

// Waits for a change made under a lock by another thread.
class condition {
public:
    condition();
    ~condition();
    condition(const condition&) = delete;
    condition& operator=(const condition&) = delete;

    // Releases `held` (locked by the caller), waits for a notification and
    // takes `held` again; may also return without one, so callers wait in
    // a loop on their own predicate.
    void wait(mutex& held) noexcept;
    // As wait(), but returns after about `milliseconds` without a
    // notification too.
    void wait_for(mutex& held, std::uint32_t milliseconds) noexcept;
    void notify_one() noexcept;

private:
    struct native;
    std::unique_ptr<native> native_;
};

}  // namespace varrow::system
