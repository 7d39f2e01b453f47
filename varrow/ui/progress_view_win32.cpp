// The progress window on Windows: a small window of its own class with the
// title, a line of text, a progress bar of the common controls and, when
// asked for, a Stop button; made, run and destroyed on the progress
// window's own thread.
#include <algorithm>
#include <string>

#include "varrow/system/scoped_handle.h"
#include "varrow/system/win32.h"
#include "varrow/ui/progress_view.h"

#include <commctrl.h>

namespace varrow::ui {

namespace {

constexpr char class_name[] = "VarrowProgressWindow";
constexpr char stop_label[] = "Stop";

// The controls' identifiers. The Stop button is IDCANCEL, so that Esc
// presses it (IsDialogMessage).
constexpr int text_id = 100;
constexpr int bar_id = 101;
constexpr int stop_id = IDCANCEL;

constexpr UINT_PTR refresh_timer = 1;
constexpr UINT refresh_ms = 100;
// Posted by wake(): the message loop looks at `closing` once it is taken.
constexpr UINT wake_message = WM_APP;
constexpr int bar_range = 1000;  // the bar counts thousandths

struct module_traits {
    using value_type = HMODULE;
    static value_type invalid() noexcept { return nullptr; }
    static void close(value_type h) noexcept { FreeLibrary(h); }
};

struct font_traits {
    using value_type = HFONT;
    static value_type invalid() noexcept { return nullptr; }
    static void close(value_type h) noexcept { DeleteObject(h); }
};

struct window_traits {
    using value_type = HWND;
    static value_type invalid() noexcept { return nullptr; }
    static void close(value_type h) noexcept { DestroyWindow(h); }
};

// The window class, registered while a window of it may exist. Another
// progress window open at the same time may own the registration; then
// this one only uses it.
class class_registration {
public:
    class_registration(WNDPROC procedure, HINSTANCE instance) : instance_(instance) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = procedure;
        wc.hInstance = instance;
        // The program's own icon (resource 1) where it has one.
        wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = class_name;
        owned_ = RegisterClassExA(&wc) != 0;
        usable_ = owned_ || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    ~class_registration() {
        if (owned_) UnregisterClassA(class_name, instance_);
    }
    class_registration(const class_registration&) = delete;
    class_registration& operator=(const class_registration&) = delete;
    bool usable() const { return usable_; }

private:
    HINSTANCE instance_;
    bool owned_ = false;
    bool usable_ = false;
};

// A function of a loaded library by name, as the type it has; null when the
// library lacks it.
template <typename Function>
Function function_of(HMODULE library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The DPI calls of Windows 10 (1607 and later), looked up at run time so
// that the programs still start on Windows 7 and 8; without them the window
// is scaled by the system like the rest of the program.
struct dpi_calls {
    using set_thread_context = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using dpi_for_window = UINT(WINAPI*)(HWND);
    using parameters_for_dpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    using adjust_for_dpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

    set_thread_context set_thread_awareness = nullptr;
    dpi_for_window for_window = nullptr;
    parameters_for_dpi parameters = nullptr;
    adjust_for_dpi adjust = nullptr;

    dpi_calls() {
        const HMODULE user32 = GetModuleHandleA("user32.dll");
        set_thread_awareness = function_of<set_thread_context>(user32, "SetThreadDpiAwarenessContext");
        for_window = function_of<dpi_for_window>(user32, "GetDpiForWindow");
        parameters = function_of<parameters_for_dpi>(user32, "SystemParametersInfoForDpi");
        adjust = function_of<adjust_for_dpi>(user32, "AdjustWindowRectExForDpi");
    }
};

// The common controls from the system folder, named in full: the program
// may run from a download folder, where a planted comctl32.dll must not be
// loaded in its place.
HMODULE load_common_controls() {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::string path = std::string(folder, length) + "\\comctl32.dll";
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The screen's DPI as this thread sees it.
UINT screen_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

class window_view final : public progress_view {
public:
    explicit window_view(progress_window::state& s) : s_(s) {}

    // Makes the window and shows it; false when it cannot be made.
    bool open();
    void run() override;
    void wake() noexcept override { PostMessageA(window_.get(), wake_message, 0, 0); }

    ~window_view() override {
        // A window that has the foreground hands on its right to take it, so
        // that the message box or the program that comes next is not held
        // behind the window of whatever the system activates instead.
        if (window_ && GetForegroundWindow() == window_.get()) AllowSetForegroundWindow(ASFW_ANY);
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    // Font and layout for `dpi`; `suggested` (WM_DPICHANGED) places the window.
    void fit(UINT dpi, const RECT* suggested);
    void refresh();

    progress_window::state& s_;
    const dpi_calls dpi_;
    // Destroyed in reverse order: the window before the font its controls
    // use, the class and the library that made the bar.
    system::scoped_handle<module_traits> controls_;
    std::unique_ptr<class_registration> class_;
    system::scoped_handle<font_traits> font_;
    system::scoped_handle<window_traits> window_;
    HWND text_ = nullptr;
    HWND bar_ = nullptr;
    HWND stop_ = nullptr;
    int shown_permille_ = -1;
};

bool window_view::open() {
    // This thread only: the rest of the program and its message boxes keep
    // the DPI behaviour they have always had.
    if (dpi_.set_thread_awareness) dpi_.set_thread_awareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    // The common controls only once a window is shown: a program that never
    // shows one loads nothing more at its start.
    controls_.reset(load_common_controls());
    using init_function = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = function_of<init_function>(controls_.get(), "InitCommonControlsEx");
    const INITCOMMONCONTROLSEX which{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    // Without them the window shows its text alone.
    if (!init || !init(&which)) controls_.reset();

    const HINSTANCE instance = GetModuleHandleA(nullptr);
    class_ = std::make_unique<class_registration>(&window_view::procedure, instance);
    if (!class_->usable()) return false;

    // No system menu without a Stop button: the window cannot be closed by
    // hand, since the work goes on whether it is shown or not.
    const DWORD style = WS_POPUP | WS_CAPTION | (s_.shown.stop_button ? WS_SYSMENU : 0);
    window_.reset(CreateWindowExA(WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME, class_name, s_.shown.caption.c_str(), style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this));
    if (!window_) return false;

    const auto child = [&](const char* cls, const char* title, DWORD child_style, int id) {
        return CreateWindowExA(0, cls, title, WS_CHILD | WS_VISIBLE | child_style, 0, 0, 0, 0, window_.get(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    text_ = child("STATIC", s_.shown.text.c_str(), SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, text_id);
    if (controls_) {
        bar_ = child(PROGRESS_CLASSA, "", PBS_SMOOTH, bar_id);
        if (bar_) SendMessageA(bar_, PBM_SETRANGE32, 0, bar_range);
    }
    if (s_.shown.stop_button) stop_ = child("BUTTON", stop_label, WS_TABSTOP | BS_PUSHBUTTON, stop_id);
    if (!text_ || (s_.shown.stop_button && !stop_)) return false;

    fit(dpi_.for_window ? dpi_.for_window(window_.get()) : screen_dpi(), nullptr);
    refresh();
    ShowWindow(window_.get(), SW_SHOWNORMAL);
    UpdateWindow(window_.get());
    SetTimer(window_.get(), refresh_timer, refresh_ms, nullptr);
    return true;
}

void window_view::run() {
    MSG message;
    while (!s_.closing) {
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) break;
        if (IsDialogMessageA(window_.get(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void window_view::fit(UINT dpi, const RECT* suggested) {
    // The wide form: the DPI call has no other, and the font's name is the
    // same in any code page.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    const bool have_metrics =
        dpi_.parameters ? dpi_.parameters(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != 0
                        : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != 0;
    if (have_metrics) {
        // The controls take the new font before the old one goes.
        system::scoped_handle<font_traits> fresh(CreateFontIndirectW(&metrics.lfMessageFont));
        for (HWND control : {text_, stop_}) {
            if (control) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(fresh.get()), TRUE);
        }
        font_ = std::move(fresh);
    }

    // Everything is measured in the font's line height, so that the window
    // grows with the font and the DPI alike.
    int line = MulDiv(16, static_cast<int>(dpi), 96);
    int text_width = 0, stop_width = 0;
    if (HDC dc = GetDC(window_.get())) {
        const HGDIOBJ before = font_ ? SelectObject(dc, font_.get()) : nullptr;
        TEXTMETRICA tm{};
        if (GetTextMetricsA(dc, &tm)) line = tm.tmHeight;
        SIZE extent{};
        if (GetTextExtentPoint32A(dc, s_.shown.text.c_str(), static_cast<int>(s_.shown.text.size()), &extent))
            text_width = extent.cx;
        if (GetTextExtentPoint32A(dc, stop_label, static_cast<int>(sizeof stop_label - 1), &extent))
            stop_width = extent.cx;
        if (before) SelectObject(dc, before);
        ReleaseDC(window_.get(), dc);
    }
    const int margin = line;
    const int bar_height = line;
    const int button_height = line * 7 / 4;
    const int button_width = std::max(stop_width + 2 * line, line * 11 / 2);
    // Wide enough for the text, within bounds that keep the window small.
    const int inner = std::clamp(text_width, line * 20, line * 36);

    int y = margin;
    MoveWindow(text_, margin, y, inner, line, FALSE);
    y += line + line / 2;
    if (bar_) MoveWindow(bar_, margin, y, inner, bar_height, FALSE);
    y += bar_height;
    if (stop_) {
        y += line;
        MoveWindow(stop_, margin + inner - button_width, y, button_width, button_height, FALSE);
        y += button_height;
    }
    RECT frame{0, 0, inner + 2 * margin, y + margin};
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(window_.get(), GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrA(window_.get(), GWL_EXSTYLE));
    if (dpi_.adjust) dpi_.adjust(&frame, style, FALSE, ex_style, dpi);
    else AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;

    int x = 0;
    y = 0;
    if (suggested) {
        x = suggested->left;
        y = suggested->top;
    } else {
        // Centred in the work area of the primary monitor.
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    }
    SetWindowPos(window_.get(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_.get(), nullptr, TRUE);
}

void window_view::refresh() {
    const int permille = static_cast<int>(s_.permille());
    if (permille == shown_permille_ || !bar_) return;
    shown_permille_ = permille;
    SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(permille), 0);
}

LRESULT window_view::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_TIMER:
            if (wparam == refresh_timer) {
                refresh();
                return 0;
            }
            break;
        case WM_COMMAND:
            if (LOWORD(wparam) == stop_id && stop_) {
                // Pressed once: the button goes grey, and the owner hears
                // of it through stop_requested() and on_stop.
                EnableWindow(stop_, FALSE);
                s_.press_stop();
            }
            return 0;
        case WM_CLOSE:
            // The close box (there is one with a Stop button) and Alt+F4
            // are Stop; the window itself stays until its owner closes it.
            if (stop_ && IsWindowEnabled(stop_)) SendMessageA(window_.get(), WM_COMMAND, stop_id, 0);
            return 0;
        case wake_message:
            // The loop of run() looks at `closing` once this returns; a
            // window being moved or sized by hand runs a loop of the
            // system's own, which this ends.
            if (s_.closing) SendMessageA(window_.get(), WM_CANCELMODE, 0, 0);
            return 0;
        case WM_DPICHANGED:
            fit(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window_.get(), message, wparam, lparam);
}

LRESULT CALLBACK window_view::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* view = reinterpret_cast<window_view*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Before WM_NCCREATE, and while CreateWindowEx has not yet returned the
    // handle to window_, the default handling serves.
    if (!view || view->window_.get() != window) return DefWindowProcA(window, message, wparam, lparam);
    return view->handle(message, wparam, lparam);
}

}  // namespace

std::unique_ptr<progress_view> open_progress_view(progress_window::state& s) {
    auto view = std::make_unique<window_view>(s);
    if (!view->open()) return nullptr;
    return view;
}

std::chrono::milliseconds progress_view_delay(std::chrono::milliseconds asked) { return asked; }

}  // namespace varrow::ui
