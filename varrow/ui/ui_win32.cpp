#include "varrow/ui/ui.h"
#include "varrow/system/win32.h"
#include "varrow/ui/progress_window.h"

namespace varrow::ui {

// A progress window is gone before a box appears, so that the box is never
// shown beside or behind it.

void notice(const std::string& text, const std::string& caption) {
    close_progress_windows();
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

bool question(const std::string& text, const std::string& caption) {
    close_progress_windows();
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO) == IDYES;
}

}  // namespace varrow::ui
