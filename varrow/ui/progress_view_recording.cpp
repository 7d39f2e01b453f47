// The progress window of the recording user interface: shows nothing,
// records when it shows, when Stop is pressed and when it closes, and
// presses Stop when a test asks it to.
#include <cstdlib>
#include <mutex>
#include <string>

#include "varrow/ui/progress_view.h"
#include "varrow/ui/recording.h"

namespace varrow::ui {

namespace recording {

namespace {

struct progress_record {
    system::mutex mutex;  // the windows' threads record while a test reads
    std::vector<progress_event> events;
};

progress_record& record() {
    static progress_record all;
    return all;
}

const char* event_name(progress_event::kind what) {
    switch (what) {
        case progress_event::kind::shown: return "progress-shown";
        case progress_event::kind::stop: return "progress-stop";
        case progress_event::kind::closed: break;
    }
    return "progress-closed";
}

// A duration in milliseconds from the environment; none when unset or not
// a number.
std::optional<std::chrono::milliseconds> milliseconds_from(const char* variable) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0') return std::nullopt;
    return std::chrono::milliseconds(value);
}

}  // namespace

std::vector<progress_event> progress_events() {
    std::lock_guard lock(record().mutex);
    return record().events;
}

progress_settings& progress_script() {
    static progress_settings settings;
    return settings;
}

void reset_progress() {
    {
        std::lock_guard lock(record().mutex);
        record().events.clear();
    }
    progress_script() = {};
}

}  // namespace recording

namespace {

namespace rec = recording;

class recording_view final : public progress_view {
public:
    explicit recording_view(progress_window::state& s)
        : s_(s),
          stop_after_(rec::progress_script().stop_after ? rec::progress_script().stop_after
                                                        : rec::milliseconds_from("TW_UI_PROGRESS_STOP")) {
        add(rec::progress_event::kind::shown);
    }

    ~recording_view() override { add(rec::progress_event::kind::closed); }

    void run() override {
        if (s_.shown.stop_button && stop_after_) {
            const auto due = std::chrono::steady_clock::now() + *stop_after_;
            for (;;) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= due) break;
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
                if (s_.wait_for_closing(static_cast<std::uint32_t>(left))) return;
            }
            // Pressed before it is recorded: a test that sees the event
            // sees stop_requested() and the callback's work too.
            s_.press_stop();
            add(rec::progress_event::kind::stop);
        }
        while (!s_.wait_for_closing(1000)) {
        }
    }

    void wake() noexcept override {}  // run() waits on state::changed, which close() notifies

private:
    void add(rec::progress_event::kind what) {
        // No box can be recorded meanwhile: a box first closes this window
        // and waits for its thread.
        const rec::progress_event event{what,
                                        s_.shown.caption,
                                        s_.shown.text,
                                        s_.done.load(std::memory_order_relaxed),
                                        s_.total,
                                        rec::boxes().size()};
        {
            std::lock_guard lock(rec::record().mutex);
            rec::record().events.push_back(event);
        }
        rec::append_to_record_file("TW_UI_PROGRESS_RECORD",
                                   std::string(rec::event_name(what)) + "\t" + rec::escape(event.caption) + "\t" +
                                       rec::escape(event.text) + "\t" + std::to_string(event.done) + "\t" +
                                       std::to_string(event.total) + "\n");
    }

    progress_window::state& s_;
    const std::optional<std::chrono::milliseconds> stop_after_;
};

}  // namespace

std::unique_ptr<progress_view> open_progress_view(progress_window::state& s) {
    return std::make_unique<recording_view>(s);
}

std::chrono::milliseconds progress_view_delay(std::chrono::milliseconds asked) {
    if (const auto& set = recording::progress_script().delay) return *set;
    return recording::milliseconds_from("TW_UI_PROGRESS_DELAY").value_or(asked);
}

}  // namespace varrow::ui
