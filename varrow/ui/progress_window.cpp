#include "varrow/ui/progress_window.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "varrow/ui/progress_view.h"

#ifndef TW_PROGRESS_WINDOWS
#error "TW_PROGRESS_WINDOWS must be defined by the build (1 or 0)"
#endif

namespace varrow::ui {

namespace {

// The progress windows not yet closed, for close_progress_windows().
struct open_windows {
    system::mutex mutex;
    std::vector<progress_window*> windows;
};

open_windows& registry() {
    static open_windows all;
    return all;
}

void forget(progress_window* window) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.windows, window);
}

// Tells a constructor that waits for it (a delay of zero) that the view is
// open or never will be. Called with s.mutex held.
void settle(progress_window::state& s) {
    s.settled = true;
    s.changed.notify_one();
}

void thread_main(void* context) {
    auto& s = *static_cast<progress_window::state*>(context);
    // The delay counts from the window's creation, the start of the work.
    const auto due = std::chrono::steady_clock::now() + progress_view_delay(s.shown.delay);
    {
        std::lock_guard lock(s.mutex);
        for (;;) {
            if (s.closing) return settle(s);
            const auto now = std::chrono::steady_clock::now();
            if (now >= due) break;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
            s.changed.wait_for(s.mutex, static_cast<std::uint32_t>(left));
        }
    }
    // Opening may take a while (a window, a library): outside the lock, so
    // that a close meanwhile is not held up; it is seen right after.
    std::unique_ptr<progress_view> view = open_progress_view(s);
    {
        std::lock_guard lock(s.mutex);
        settle(s);
        if (!view || s.closing) return;  // the view goes at once
        s.view = view.get();
    }
    view->run();
    std::lock_guard lock(s.mutex);
    s.view = nullptr;
    // The view is taken down on the way out, still on this thread.
}

}  // namespace

unsigned progress_window::state::permille() const noexcept {
    const std::uint64_t now = done.load(std::memory_order_relaxed);
    if (total == 0 || now >= total) return total == 0 ? 0 : 1000;
    return static_cast<unsigned>(static_cast<double>(now) / static_cast<double>(total) * 1000.0);
}

void progress_window::state::press_stop() {
    if (stop_pressed.exchange(true)) return;
    if (shown.on_stop) shown.on_stop();
}

bool progress_window::state::wait_for_closing(std::uint32_t milliseconds) {
    std::lock_guard lock(mutex);
    if (!closing) changed.wait_for(mutex, milliseconds);
    return closing;
}

bool progress_window::enabled() noexcept { return TW_PROGRESS_WINDOWS != 0; }

progress_window::progress_window(options shown, const std::atomic<std::uint64_t>& done, std::uint64_t total) {
    if (!enabled()) return;
    state_ = std::make_unique<state>(std::move(shown), done, total);
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.windows.push_back(this);
    }
    // Without a thread nothing is shown; the work goes on all the same.
    if (!state_->thread.start(&thread_main, state_.get())) {
        forget(this);
        return;
    }
    // A delay of zero shows the window before the work goes on, however
    // late the system runs its thread: what is shown at once is shown.
    if (progress_view_delay(state_->shown.delay).count() == 0) {
        std::lock_guard lock(state_->mutex);
        while (!state_->settled) state_->changed.wait(state_->mutex);
    }
}

progress_window::~progress_window() { close(); }

bool progress_window::stop_requested() const noexcept { return state_ && state_->stop_pressed; }

void progress_window::close() noexcept {
    if (!state_) return;
    if (state_->thread.running()) {
        {
            std::lock_guard lock(state_->mutex);
            state_->closing = true;
            state_->changed.notify_one();
            if (state_->view) state_->view->wake();
        }
        state_->thread.join();
    }
    forget(this);
}

void close_progress_windows() noexcept {
    auto& r = registry();
    for (;;) {
        progress_window* newest = nullptr;
        {
            std::lock_guard lock(r.mutex);
            if (r.windows.empty()) return;
            newest = r.windows.back();
        }
        newest->close();  // which forgets it
    }
}

}  // namespace varrow::ui
