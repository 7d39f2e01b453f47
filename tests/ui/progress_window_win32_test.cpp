// The progress window of Windows builds, looked at from outside as a user
// (or a setup program) meets it: found by its class, its title, text and
// bar read back, its Stop button pressed, and a real message box shown.
// Needs a display (under Wine: a virtual X display, run_with_display.py).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "varrow/system/win32.h"
#include "varrow/ui/progress_window.h"
#include "varrow/ui/ui.h"

#include <commctrl.h>

namespace {

using namespace std::chrono_literals;
using varrow::ui::progress_window;

// The class name that setup programs may look for.
constexpr char window_class[] = "VarrowProgressWindow";

progress_window::options shown_after(std::chrono::milliseconds delay, bool stop_button = false) {
    progress_window::options o;
    o.caption = "Tarnwick";
    o.text = "Checking and unpacking the installation files...";
    o.stop_button = stop_button;
    o.delay = delay;
    return o;
}

// Waits (a generous while at most, for loaded machines) until `ready`.
bool wait_until(const std::function<bool()>& ready) {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
        if (ready()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

HWND progress_shown() { return FindWindowA(window_class, nullptr); }

HWND wait_for_window() {
    HWND found = nullptr;
    wait_until([&] { return (found = progress_shown()) != nullptr && IsWindowVisible(found); });
    return found;
}

std::string text_of(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

int bar_position(HWND window) {
    HWND bar = FindWindowExA(window, nullptr, PROGRESS_CLASSA, nullptr);
    return bar ? static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)) : -1;
}

class Win32ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(progress_window::enabled());
        ASSERT_EQ(progress_shown(), nullptr) << "a progress window of an earlier test is still there";
    }
    std::atomic<std::uint64_t> done{0};
};

TEST_F(Win32ProgressWindow, NotShownBeforeTheDelayNorAfterAnEarlyClose) {
    progress_window window(shown_after(10s), done, 100);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(progress_shown(), nullptr);
    window.close();
    EXPECT_EQ(progress_shown(), nullptr);
}

TEST_F(Win32ProgressWindow, ShowsTitleTextAndShareDoneAndGoesAtTheClose) {
    done = 250;
    progress_window window(shown_after(100ms), done, 1000);
    HWND shown = wait_for_window();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(text_of(shown), "Tarnwick");
    HWND text = FindWindowExA(shown, nullptr, "Static", nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text_of(text), "Checking and unpacking the installation files...");
    EXPECT_TRUE(wait_until([&] { return bar_position(shown) == 250; })) << bar_position(shown);
    done = 750;
    EXPECT_TRUE(wait_until([&] { return bar_position(shown) == 750; })) << bar_position(shown);

    // No button, and nothing closes it by hand: the work goes on anyway.
    EXPECT_EQ(FindWindowExA(shown, nullptr, "Button", nullptr), nullptr);
    EXPECT_EQ(GetWindowLongPtrA(shown, GWL_STYLE) & WS_SYSMENU, 0);
    PostMessageA(shown, WM_SYSCOMMAND, SC_CLOSE, 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(IsWindow(shown));
    EXPECT_FALSE(window.stop_requested());

    window.close();
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(progress_shown(), nullptr);
}

TEST_F(Win32ProgressWindow, BarShowsTheShareInThousandths) {
    const struct {
        std::uint64_t done, total;
        int position;
    } cases[] = {
        {0, 0, 0},
        {1, 3, 333},
        {5, 4, 1000},                    // past the total
        {1ull << 40, 1ull << 41, 500},   // counts beyond 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        done = c.done;
        progress_window window(shown_after(0ms), done, c.total);
        HWND shown = wait_for_window();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(wait_until([&] { return bar_position(shown) == c.position; })) << bar_position(shown);
    }
}

// A press of the Stop button by a click, by Esc or by the close box: the
// owner hears of it once, and the button goes grey.
TEST_F(Win32ProgressWindow, StopIsPressedByButtonEscOrCloseBox) {
    const struct {
        const char* label;
        void (*press)(HWND window, HWND button);
    } ways[] = {
        // What the button does when clicked, in its own window procedure.
        {"click", [](HWND, HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }},
        {"Esc", [](HWND window, HWND) { PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"close box", [](HWND window, HWND) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        std::atomic<int> calls{0};
        auto options = shown_after(0ms, true);
        options.on_stop = [&calls] { ++calls; };
        progress_window window(options, done, 100);
        HWND shown = wait_for_window();
        ASSERT_NE(shown, nullptr);
        HWND button = FindWindowExA(shown, nullptr, "Button", "Stop");
        ASSERT_NE(button, nullptr);
        EXPECT_NE(GetWindowLongPtrA(shown, GWL_STYLE) & WS_SYSMENU, 0);
        EXPECT_FALSE(window.stop_requested());

        way.press(shown, button);
        EXPECT_TRUE(wait_until([&] { return window.stop_requested(); }));
        EXPECT_TRUE(wait_until([&] { return !IsWindowEnabled(button); }));
        // Once only, however often it is pressed.
        PostMessageA(shown, WM_SYSCOMMAND, SC_CLOSE, 0);
        PostMessageA(shown, WM_KEYDOWN, VK_ESCAPE, 0);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(IsWindow(shown));  // it stays until its owner closes it
        window.close();
        EXPECT_FALSE(IsWindow(shown));
    }
}

// A real message box, shown while the window is up: by the time the box
// exists the window is gone.
TEST_F(Win32ProgressWindow, AMessageBoxClosesTheWindowFirst) {
    progress_window window(shown_after(0ms), done, 100);
    ASSERT_NE(wait_for_window(), nullptr);

    std::atomic<bool> box_seen{false}, window_beside_box{false};
    std::thread user([&] {
        HWND box = nullptr;
        if (!wait_until([&] { return (box = FindWindowA("#32770", "Box caption")) != nullptr; })) return;
        window_beside_box = progress_shown() != nullptr;
        box_seen = true;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    varrow::ui::notice("Box text", "Box caption");
    user.join();
    EXPECT_TRUE(box_seen);
    EXPECT_FALSE(window_beside_box);
    EXPECT_EQ(progress_shown(), nullptr);
}

}  // namespace
