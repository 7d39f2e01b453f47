#pragma once
// Between the progress window's portable part (progress_window.cpp: its
// thread, the delay, closing) and the three ways of showing it
// (progress_view_win32.cpp, progress_view_posix.cpp,
// progress_view_recording.cpp), one of which is linked into each program.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "varrow/system/thread.h"
#include "varrow/ui/progress_window.h"

namespace varrow::ui {

class progress_view;

// What a progress window's thread shares with its owner.
struct progress_window::state {
    state(options shown_options, const std::atomic<std::uint64_t>& done_counter, std::uint64_t total_units)
        : shown(std::move(shown_options)), done(done_counter), total(total_units) {}

    const options shown;
    const std::atomic<std::uint64_t>& done;
    const std::uint64_t total;

    std::atomic<bool> closing{false};
    std::atomic<bool> stop_pressed{false};

    // Guards `view`, `settled` and the waits on `changed`; `changed` is
    // notified when `closing` or `settled` is set.
    system::mutex mutex;
    system::condition changed;
    progress_view* view = nullptr;  // the open view, for wake()
    bool settled = false;           // the thread has opened its view, or never will

    // The share done, in thousandths (0 to 1000).
    unsigned permille() const noexcept;
    // Sets stop_pressed and, the first time, calls on_stop.
    void press_stop();
    // Waits until the window closes or about `milliseconds` have passed;
    // true when it is closing.
    bool wait_for_closing(std::uint32_t milliseconds);

    system::thread thread;  // last: joined before anything above goes
};

// One way of showing a progress window, opened on the window's thread once
// the delay has passed and destroyed there after run() has returned; its
// destructor takes down what it showed.
class progress_view {
public:
    virtual ~progress_view() = default;
    // Shows the progress until `closing` is set.
    virtual void run() = 0;
    // Called from another thread, under state::mutex, right after `closing`
    // was set: makes run() return soon.
    virtual void wake() noexcept = 0;
};

// Opens the view for `s` (on the window's thread); null when there is
// nothing to show it on. Defined by each of the three view files.
std::unique_ptr<progress_view> open_progress_view(progress_window::state& s);

// The delay before a view opens, given the one asked for: the recording form
// lets a test run set it; the others keep it.
std::chrono::milliseconds progress_view_delay(std::chrono::milliseconds asked);

}  // namespace varrow::ui
