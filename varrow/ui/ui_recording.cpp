/*
 * The recording user interface for tests. Each notice or question first closes every progress
 * window, then is appended to boxes() and, when TW_UI_RECORD names a file, written there as one
 * escaped, tab-separated line. A question takes its answer from the in-process queue first, then
 * from the letters of TW_UI_ANSWERS, and otherwise answers No.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "varrow/text.h"
#include "varrow/ui/progress_window.h"
#include "varrow/ui/recording.h"
#include "varrow/ui/ui.h"

namespace varrow::ui {

namespace recording {

std::vector<box>& boxes() {
    static std::vector<box> all;
    return all;
}

std::deque<bool>& answers() {
    static std::deque<bool> queued;
    return queued;
}

void reset() {
    boxes().clear();
    answers().clear();
    reset_progress();
}

void append_to_record_file(const char* variable, const std::string& line) {
    const char* path = std::getenv(variable);
    // An unset or empty variable records nothing. Each call opens, appends and closes the file,
    // and a failed open drops the line without an error.
    if (!path || !*path) return;
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

std::string escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default:
                // Other control bytes take two uppercase hex digits, so byte 0x01 becomes \x01.
                if (c < 0x20) out += format_text("\\x%.2X", c);
                else out += static_cast<char>(c);
        }
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text is kept as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char n = text[++i];
        if (n == 't') out += '\t';
        else if (n == 'r') out += '\r';
        else if (n == 'n') out += '\n';
        else if (n == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else out += n;
    }
    return out;
}

}  // namespace recording

namespace {

void record(bool is_question, const std::string& text, const std::string& caption) {
    // A box closes every progress window first, as the real ones do.
    close_progress_windows();
    recording::boxes().push_back({is_question, text, caption});
    recording::append_to_record_file("TW_UI_RECORD", std::string(is_question ? "question" : "notice") + "\t" +
                                                         recording::escape(caption) + "\t" +
                                                         recording::escape(text) + "\n");
}

// Index of the next scripted answer from TW_UI_ANSWERS.
std::size_t scripted_answer_index = 0;

}  // namespace

void notice(const std::string& text, const std::string& caption) { record(false, text, caption); }

bool question(const std::string& text, const std::string& caption) {
    record(true, text, caption);
    auto& queued = recording::answers();
    if (!queued.empty()) {
        const bool answer = queued.front();
        queued.pop_front();
        return answer;
    }
    const char* script = std::getenv("TW_UI_ANSWERS");
    // The index lives for the whole process and reset() leaves it as it is. With "yn", the first
    // question gets Yes, the second No, and any later one No.
    if (script && scripted_answer_index < std::string(script).size()) {
        const char c = script[scripted_answer_index++];
        return c == 'y' || c == 'Y';
    }
    return false;
}

}  // namespace varrow::ui
