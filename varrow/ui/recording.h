#pragma once
// The recording user interface, for tests.
//
// In-process: every box is appended to boxes(); questions take their answer
// from the front of the queued answers (No when none is queued).
//
// Across processes (a test build of a program linked with this library):
//   TW_UI_RECORD=<file>  each box is appended to the file as one line
//                        "<kind>\t<escaped caption>\t<escaped text>\n", kind
//                        being "notice" or "question"; escape() says how.
//   TW_UI_ANSWERS=<y/n letters>  answers for the questions in order; a
//                        question beyond them is answered No. Answers queued
//                        in-process come first.
//
// Progress windows (progress_window.h) show nothing and are recorded apart
// from the boxes, so that a run slow enough to show one records the same
// boxes as a fast one. In-process: progress_events(). Across processes:
//   TW_UI_PROGRESS_RECORD=<file>  each event is appended as one line
//                        "<event>\t<escaped caption>\t<escaped text>\t<done>\t<total>\n",
//                        event being "progress-shown" (the delay has
//                        passed), "progress-stop" (Stop pressed) or
//                        "progress-closed" (taken down; done as it was then).
//                        The file may be the one a test's other programs
//                        append to, which then shows the order of events.
//   TW_UI_PROGRESS_DELAY=<ms>    the delay before a window shows, instead of
//                        the one its program asks for.
//   TW_UI_PROGRESS_STOP=<ms>     Stop is pressed this long after a window
//                        with a Stop button has shown.
// Settings made in-process (progress_script()) come before the variables.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace varrow::ui::recording {

struct box {
    bool is_question = false;
    std::string text;
    std::string caption;
    bool operator==(const box&) const = default;
};

// The boxes shown so far, in order.
std::vector<box>& boxes();
// Answers for the next questions (true = Yes), consumed from the front.
std::deque<bool>& answers();
// Forgets recorded boxes, queued answers, progress events and the progress
// script.
void reset();

struct progress_event {
    enum class kind { shown, stop, closed };
    kind what = kind::shown;
    std::string caption;
    std::string text;
    std::uint64_t done = 0;  // the work's counter at the event
    std::uint64_t total = 0;
    std::size_t boxes_before = 0;  // boxes recorded before the event
    bool operator==(const progress_event&) const = default;
};

// The progress windows' events so far, in order (a copy: the windows'
// threads add to them).
std::vector<progress_event> progress_events();

struct progress_settings {
    std::optional<std::chrono::milliseconds> delay;      // as TW_UI_PROGRESS_DELAY
    std::optional<std::chrono::milliseconds> stop_after;  // as TW_UI_PROGRESS_STOP
};
// What the next progress windows do; set it before they are made.
progress_settings& progress_script();
// Forgets the progress events and the script (part of reset()).
void reset_progress();

// Appends `line` to the file that the environment variable names, if it
// names one (the record files above).
void append_to_record_file(const char* variable, const std::string& line);

// The line form used in the record file: backslash, tab, CR and LF become
// \\, \t, \r and \n; other bytes below 0x20 become \xHH.
std::string escape(const std::string& text);
std::string unescape(const std::string& text);

}  // namespace varrow::ui::recording
