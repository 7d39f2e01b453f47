#pragma once
// A small window of the program's own that shows how far a long piece of
// work has come: the product's name as its title, one line that says what
// is being done, a bar for the share done and, when asked for, a Stop
// button.
//
// Short work shows nothing: the window appears only once the work has lasted
// longer than a delay. A thread of the window's own waits for the delay,
// then shows the window and brings it up to date a few times a second from a
// counter that the work advances; the work itself only stores into that
// counter (no system call, no lock). The window closes when it is closed or
// destroyed, and before every message box of the program: notice() and
// question() first close every open progress window (close_progress_windows),
// so that no box ever stands beside, behind or on top of one.
//
// What it looks like, chosen at link time with the message boxes:
//   varrow_ui on Windows    a window of the class "VarrowProgressWindow"
//                           (a setup program can look for it with
//                           FindWindow), the system's message font, sized for
//                           the monitor's DPI, a progress bar of the common
//                           controls and the optional Stop button (Esc and
//                           the window's close box press it too)
//   varrow_ui elsewhere     one line on standard error, rewritten in place and
//                           erased at the close, when standard error is a
//                           terminal; nothing otherwise (no button)
//   varrow_ui_recording     nothing shown; its events are recorded
//                           (varrow/ui/recording.h)
// Builds made with TARNWICK_PROGRESS_WINDOWS off show no progress at all: no
// thread is started and nothing is shown or recorded (enabled() is false).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace varrow::ui {

class progress_window {
public:
    struct options {
        std::string caption;  // the window's title: the product's name
        std::string text;     // what is being done, one short line
        // Offer a Stop button (the terminal form has none).
        bool stop_button = false;
        // Called once, on the window's own thread, when Stop is pressed
        // (after stop_requested() has become true); may be empty. It must
        // neither block for long nor show a message box.
        std::function<void()> on_stop;
        // The window appears only once the work has lasted this long; with
        // zero, before the constructor returns.
        std::chrono::milliseconds delay{1000};
    };

    // Starts watching `done` (bytes, or any unit, of `total`); the window
    // appears after options.delay unless closed before. `done` must outlive
    // this object and should only grow; a value above `total` shows as all
    // done. Raises only what allocation raises; when the system gives no
    // thread, or the window cannot be shown (no display, no terminal),
    // nothing is shown and the work goes on as without it.
    progress_window(options shown, const std::atomic<std::uint64_t>& done, std::uint64_t total);
    // Closes the window (close()).
    ~progress_window();
    progress_window(const progress_window&) = delete;
    progress_window& operator=(const progress_window&) = delete;

    // True once the user has pressed Stop; stays true.
    bool stop_requested() const noexcept;
    // Closes the window now, or makes sure it never appears, and returns
    // once it is gone (its thread has ended). Later calls do nothing. Call it
    // from the thread that owns the object, never from on_stop.
    void close() noexcept;
    // Whether this build shows progress at all (TARNWICK_PROGRESS_WINDOWS).
    static bool enabled() noexcept;

    struct state;  // shared with the window's thread (progress_view.h)

private:
    std::unique_ptr<state> state_;
};

// Closes every open progress window of the process and returns once they
// are gone. Every message box calls it before it appears.
void close_progress_windows() noexcept;

}  // namespace varrow::ui
