// The progress window on a terminal: one line on standard error, rewritten
// in place while the work goes on and erased when the window closes, so that
// whatever the program writes next starts on a clean line.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "varrow/ui/progress_view.h"

namespace varrow::ui {

namespace {

// How often the line is brought up to date.
constexpr std::uint32_t refresh_ms = 200;

void write_all(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal has gone: nothing more to show
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Columns of the terminal; a line as long as that would wrap, and a
// carriage return then goes back to its last row only.
std::size_t terminal_width() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

class terminal_view final : public progress_view {
public:
    explicit terminal_view(progress_window::state& s) : s_(s), width_(terminal_width()) {}

    ~terminal_view() override {
        if (shown_ > 0) write_all("\r" + std::string(shown_, ' ') + "\r");
    }

    void run() override {
        do show(s_.permille());
        while (!s_.wait_for_closing(refresh_ms));
    }

    void wake() noexcept override {}  // run() waits on state::changed, which close() notifies

private:
    void show(unsigned permille) {
        const unsigned percent = permille / 10;
        if (percent == last_percent_) return;
        last_percent_ = percent;
        const std::string tail = " " + std::to_string(percent) + "%";
        std::string line = s_.shown.caption.empty() ? s_.shown.text : s_.shown.caption + ": " + s_.shown.text;
        const std::size_t room = width_ > tail.size() + 1 ? width_ - tail.size() - 1 : 0;
        if (line.size() > room) line.resize(room);
        line += tail;
        // Blanks over what is left of a longer line before.
        const std::size_t pad = shown_ > line.size() ? shown_ - line.size() : 0;
        write_all("\r" + line + std::string(pad, ' '));
        shown_ = line.size() + pad;
    }

    progress_window::state& s_;
    const std::size_t width_;
    unsigned last_percent_ = ~0u;
    std::size_t shown_ = 0;  // columns written on the line
};

}  // namespace

std::unique_ptr<progress_view> open_progress_view(progress_window::state& s) {
    // Output that is not a terminal (a log file, a pipe) gets no progress.
    if (!::isatty(STDERR_FILENO)) return nullptr;
    return std::make_unique<terminal_view>(s);
}

std::chrono::milliseconds progress_view_delay(std::chrono::milliseconds asked) { return asked; }

}  // namespace varrow::ui
