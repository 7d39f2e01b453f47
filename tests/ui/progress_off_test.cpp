// A build with TARNWICK_PROGRESS_WINDOWS off (here the recording user
// interface built that way): a progress window starts no thread and shows,
// records and stops nothing, and the boxes are as they always were.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include "varrow/ui/progress_window.h"
#include "varrow/ui/recording.h"
#include "varrow/ui/ui.h"

namespace {

namespace rec = varrow::ui::recording;
using namespace std::chrono_literals;
using varrow::ui::progress_window;

#if defined(__linux__)
std::ptrdiff_t threads_of_this_process() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}
#endif

TEST(ProgressWindowsOff, NoThreadNothingShownNothingStopped) {
    EXPECT_FALSE(progress_window::enabled());
    rec::reset();
    rec::progress_script().stop_after = 0ms;
    std::atomic<std::uint64_t> done{0};
    progress_window::options options;
    options.caption = "Tarnwick";
    options.text = "Checking the files...";
    options.stop_button = true;
    options.delay = 0ms;
    bool called = false;
    options.on_stop = [&called] { called = true; };

#if defined(__linux__)
    const auto before = threads_of_this_process();
#endif
    {
        progress_window window(options, done, 100);
#if defined(__linux__)
        EXPECT_EQ(threads_of_this_process(), before);
#endif
        done = 50;
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(window.stop_requested());
        varrow::ui::notice("text", "caption");
        window.close();
    }
    EXPECT_TRUE(rec::progress_events().empty());
    EXPECT_FALSE(called);
    EXPECT_EQ(rec::boxes(), (std::vector<rec::box>{{false, "text", "caption"}}));
}

}  // namespace
