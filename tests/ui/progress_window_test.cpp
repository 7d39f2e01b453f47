// The progress window's behaviour, seen through the recording user
// interface: when it shows, what it reports, that every box closes it first,
// and its Stop button.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_folder.h"
#include "tests/support/test_platform.h"
#include "varrow/ui/progress_window.h"
#include "varrow/ui/recording.h"
#include "varrow/ui/ui.h"

namespace {

namespace rec = varrow::ui::recording;
using event = rec::progress_event;
using kind = event::kind;
using namespace std::chrono_literals;
using varrow::ui::progress_window;

// Caption and text are fixed; only the delay before showing and the presence of a Stop button
// vary, and on_stop is left unset.
progress_window::options shown_after(std::chrono::milliseconds delay, bool stop_button = false) {
    progress_window::options o;
    o.caption = "Tarnwick";
    o.text = "Checking the files...";
    o.stop_button = stop_button;
    o.delay = delay;
    return o;
}

// Reduces events to their kinds so a whole sequence can be checked with one EXPECT_EQ.
std::vector<kind> kinds(const std::vector<event>& events) {
    std::vector<kind> out;
    for (const auto& e : events) out.push_back(e.what);
    return out;
}

// Waits (a generous while at most, for loaded machines) until the events
// number `count` or more.
bool wait_for_events(std::size_t count) {
    // Polls every 5ms. Callers ASSERT on the result, so a window that never shows fails the test
    // instead of hanging it.
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
        if (rec::progress_events().size() >= count) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

class ProgressWindow : public ::testing::Test {
protected:
    // Fails at once in builds without progress windows. reset() clears recorded events and boxes
    // so each test starts empty.
    void SetUp() override {
        ASSERT_TRUE(progress_window::enabled()) << "this build shows no progress (TARNWICK_PROGRESS_WINDOWS off)";
        rec::reset();
    }
    // Resets again so events and script settings such as stop_after do not carry into the next
    // test.
    void TearDown() override { rec::reset(); }
    // The counter the window reads. The test changes it while the window is open, which is why it
    // is atomic.
    std::atomic<std::uint64_t> done{0};
};

TEST_F(ProgressWindow, ShortWorkShowsNothing) {
    {
        // The 10s delay is far longer than the window lives, so it is destroyed without ever
        // showing.
        progress_window window(shown_after(10s), done, 100);
        done = 100;
        std::this_thread::sleep_for(100ms);
    }  // closed well before the delay
    EXPECT_TRUE(rec::progress_events().empty());
}

TEST_F(ProgressWindow, ShowsOnceTheDelayHasPassedAndRecordsTheWorkDone) {
    const auto start = std::chrono::steady_clock::now();
    progress_window window(shown_after(200ms), done, 1000);
    done = 250;
    ASSERT_TRUE(wait_for_events(1));
    // Measured from before construction, so the window did not show before its 200ms delay had
    // passed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    done = 800;
    window.close();

    const auto events = rec::progress_events();
    ASSERT_EQ(kinds(events), (std::vector<kind>{kind::shown, kind::closed}));
    EXPECT_EQ(events[0].caption, "Tarnwick");
    EXPECT_EQ(events[0].text, "Checking the files...");
    // 250, because done was set before the delay ran out.
    EXPECT_EQ(events[0].done, 250u);
    EXPECT_EQ(events[0].total, 1000u);
    EXPECT_EQ(events[1].done, 800u);  // the counter as it stood at the close
}

TEST_F(ProgressWindow, ClosesOnceWhetherClosedOrDestroyed) {
    // The fixture resets only once, so each pass resets the recording itself.
    for (const bool by_close : {true, false}) {
        SCOPED_TRACE(by_close ? "close(), twice, then the destructor" : "the destructor alone");
        rec::reset();
        {
            progress_window window(shown_after(0ms), done, 10);
            ASSERT_TRUE(wait_for_events(1));
            if (by_close) {
                window.close();
                // The second close() and the destructor both add nothing: only one closed event is
                // expected.
                window.close();
            }
        }
        EXPECT_EQ(kinds(rec::progress_events()), (std::vector<kind>{kind::shown, kind::closed}));
    }
}

// Every kind of box closes every open window before it is shown: a window
// never stands beside a box, and the box records are those of a run
// without windows.
TEST_F(ProgressWindow, EveryBoxClosesTheWindowsFirst) {
    const struct {
        const char* label;
        void (*show)();
    } boxes[] = {
        {"notice", [] { varrow::ui::notice("Disk full", "Failed to extract file!"); }},
        {"question", [] { varrow::ui::question("Send?", "Installation failed"); }},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.label);
        rec::reset();
        // Two windows at once, the second with a Stop button; both must have shown before the box
        // appears.
        progress_window first(shown_after(0ms), done, 10);
        progress_window second(shown_after(0ms, true), done, 10);
        ASSERT_TRUE(wait_for_events(2));

        box.show();

        const auto events = rec::progress_events();
        ASSERT_EQ(kinds(events), (std::vector<kind>{kind::shown, kind::shown, kind::closed, kind::closed}));
        // Even the closed events have no box before them, so the closes are recorded before the
        // box is.
        for (const auto& e : events) EXPECT_EQ(e.boxes_before, 0u);
        EXPECT_EQ(rec::boxes().size(), 1u);
        first.close();
        second.close();
        // Still four events: closing after the box adds no further closed events.
        EXPECT_EQ(rec::progress_events().size(), 4u);  // nothing shows again after the box
    }
}

TEST_F(ProgressWindow, ABoxBeforeTheDelayKeepsTheWindowFromEverShowing) {
    progress_window window(shown_after(1s), done, 10);
    varrow::ui::notice("text", "caption");
    // 1.5s is past the 1s delay, so the window had every chance to show and did not.
    std::this_thread::sleep_for(1500ms);  // past the delay
    EXPECT_TRUE(rec::progress_events().empty());
}

TEST_F(ProgressWindow, StopIsReportedOnceThroughTheFlagAndTheCallback) {
    // With stop_after set to 50ms, a stop event is expected to follow the shown one.
    rec::progress_script().stop_after = 50ms;
    std::atomic<int> calls{0};
    auto options = shown_after(0ms, true);
    options.on_stop = [&calls] { ++calls; };
    progress_window window(options, done, 10);
    EXPECT_FALSE(window.stop_requested());
    // Two events: shown, then stop.
    ASSERT_TRUE(wait_for_events(2));  // shown, stop
    EXPECT_TRUE(window.stop_requested());  // set before the callback runs, and before the event
    window.close();
    EXPECT_TRUE(window.stop_requested());
    // The callback ran exactly once.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(kinds(rec::progress_events()), (std::vector<kind>{kind::shown, kind::stop, kind::closed}));
}

TEST_F(ProgressWindow, AWindowWithoutStopButtonCannotBeStopped) {
    // stop_after is 0ms here, yet without a Stop button no stop event or flag appears.
    rec::progress_script().stop_after = 0ms;
    progress_window window(shown_after(0ms, false), done, 10);
    ASSERT_TRUE(wait_for_events(1));
    // Leaves time for a scripted stop to show up if it wrongly could.
    std::this_thread::sleep_for(200ms);
    window.close();
    EXPECT_FALSE(window.stop_requested());
    EXPECT_EQ(kinds(rec::progress_events()), (std::vector<kind>{kind::shown, kind::closed}));
}

TEST_F(ProgressWindow, RecordFileHasOneLinePerEvent) {
    tarnwick::reader::testing::test_folder folder{"progress-record"};
    const auto file = folder.path() / "progress.txt";
    // Points the recorder at a file. The file is read only after the window is destroyed, so the
    // closed line is there.
    tarnwick::reader::testing::set_environment("TW_UI_PROGRESS_RECORD", file.string());
    {
        auto options = shown_after(0ms);
        // The tab in the caption comes out as backslash-t, which keeps the tab-separated fields
        // unambiguous.
        options.caption = "Tab\there";
        done = 1024;
        // A delay of zero: shown before the constructor returns.
        progress_window window(options, done, 4096);
        ASSERT_EQ(rec::progress_events().size(), 1u);
        // The closed line carries 2048, the counter's value at destruction.
        done = 2048;
    }
    tarnwick::reader::testing::set_environment("TW_UI_PROGRESS_RECORD", std::nullopt);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "progress-shown\tTab\\there\tChecking the files...\t1024\t4096\n"
              "progress-closed\tTab\\there\tChecking the files...\t2048\t4096\n");
}

}  // namespace
