// The progress window of POSIX builds: a line on standard error when that is
// a terminal (here a pseudo-terminal in place of the test's standard error),
// nothing when it is not.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "varrow/ui/progress_window.h"
#include "varrow/ui/ui.h"

namespace {

using namespace std::chrono_literals;
using varrow::ui::progress_window;

progress_window::options quick(const char* text = "Checking the files...") {
    progress_window::options o;
    o.caption = "Tarnwick";
    o.text = text;
    o.delay = 0ms;
    return o;
}

// Standard error replaced by the writing end of a pseudo-terminal (or of a
// pipe) for the length of a test; what arrives is read from the other end.
class StandardError : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(progress_window::enabled()); }

    void use_terminal(unsigned short columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ASSERT_EQ(openpty(&reader_, &writer_, nullptr, nullptr, &size), 0);
        // Raw: what the program writes arrives as it is (no CR added to LF).
        termios mode{};
        ASSERT_EQ(tcgetattr(writer_, &mode), 0);
        cfmakeraw(&mode);
        ASSERT_EQ(tcsetattr(writer_, TCSANOW, &mode), 0);
        redirect();
    }

    void use_pipe() {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        reader_ = ends[0];
        writer_ = ends[1];
        redirect();
    }

    void TearDown() override { restore(); }

    // Gives standard error back and forgets what arrived.
    void restore() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
        if (writer_ >= 0) close(writer_);
        if (reader_ >= 0) close(reader_);
        reader_ = writer_ = saved_ = -1;
        received_.clear();
    }

    // Reads what has arrived until `expected` is in it (or, with nothing
    // expected, until nothing more comes for a moment).
    std::string read_until(const std::string& expected = {}) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{reader_, POLLIN, 0};
            if (poll(&p, 1, expected.empty() ? 300 : 50) > 0) {
                char buffer[4096];
                const ssize_t n = read(reader_, buffer, sizeof buffer);
                if (n > 0) {
                    received_.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
            }
            if (expected.empty() || received_.find(expected) != std::string::npos) break;
        }
        return received_;
    }

    std::atomic<std::uint64_t> done{0};

private:
    void redirect() {
        saved_ = dup(STDERR_FILENO);
        ASSERT_GE(saved_, 0);
        ASSERT_GE(dup2(writer_, STDERR_FILENO), 0);
    }

    int reader_ = -1, writer_ = -1, saved_ = -1;
    std::string received_;
};

TEST_F(StandardError, ALineOnTheTerminalKeptUpToDateAndErasedAtTheClose) {
    use_terminal(80);
    done = 25;
    progress_window window(quick(), done, 100);
    read_until("Tarnwick: Checking the files... 25%");
    done = 75;
    const std::string shown = read_until("Tarnwick: Checking the files... 75%");
    window.close();
    const std::string all = read_until();

    const std::string line = "\rTarnwick: Checking the files... 25%";
    EXPECT_EQ(all.rfind(line, 0), 0u) << all;
    // Erased: the cursor back at the start of a blank line.
    const std::string erase = "\r" + std::string(line.size() - 1, ' ') + "\r";
    EXPECT_EQ(all.substr(shown.size()), erase);
    EXPECT_EQ(all.find('\n'), std::string::npos);
}

TEST_F(StandardError, ABoxStartsOnAClearedLine) {
    use_terminal(80);
    progress_window window(quick(), done, 100);
    const std::string shown = read_until("0%");
    varrow::ui::notice("Disk full", "Failed to extract file!");
    const std::string all = read_until();
    const std::string erase = "\r" + std::string(shown.size() - 1, ' ') + "\r";
    EXPECT_EQ(all.substr(shown.size()), erase + "Failed to extract file!\nDisk full\n");
    window.close();
    EXPECT_EQ(read_until(), all);  // closed once, by the box
}

TEST_F(StandardError, ShareShownAsWholePercent) {
    const struct {
        std::uint64_t done, total;
        const char* shown;
    } cases[] = {
        {0, 0, " 0%"},           // nothing to do yet
        {1, 3, " 33%"},          // rounded down: 100% only when all is done
        {999, 1000, " 99%"},
        {5, 4, " 100%"},         // past the total
        {1ull << 40, 1ull << 41, " 50%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        use_terminal(80);
        done = c.done;
        progress_window window(quick(), done, c.total);
        const std::string all = read_until(std::string("...") + c.shown);
        EXPECT_NE(all.find(std::string("...") + c.shown), std::string::npos) << all;
        window.close();
        restore();
    }
}

TEST_F(StandardError, ALongLineIsCutToTheTerminalsWidth) {
    use_terminal(30);
    progress_window window(quick("Checking and unpacking the installation files..."), done, 100);
    const std::string all = read_until("0%");
    window.close();
    // Never as long as the terminal is wide, which would wrap the line.
    const std::string first = all.substr(1, all.find('\r', 1) - 1);
    EXPECT_EQ(first, "Tarnwick: Checking and unp 0%");
    EXPECT_LT(first.size(), 30u);
}

TEST_F(StandardError, NothingWhenItIsNotATerminal) {
    use_pipe();
    {
        progress_window window(quick(), done, 100);
        std::this_thread::sleep_for(400ms);
    }
    varrow::ui::notice("text", "caption");
    EXPECT_EQ(read_until(), "caption\ntext\n");
}

}  // namespace
