#include <optional>
#include <vector>

#include "varrow/system/folders.h"
#include "varrow/system/win32.h"

namespace varrow::system {

namespace {

// The wide path in the ANSI code page, or nothing when a character has no
// exact ANSI form: neither a best-fit look-alike nor the default character
// may stand in, since either names another file. Also nothing when the code
// page does not take these flags (UTF-8 as ANSI code page, where the A
// functions spell every path anyway).
std::optional<std::string> exact_ansi(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int wide_length = static_cast<int>(wide.size());
    BOOL used_default = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, nullptr, 0,
                                           nullptr, &used_default);
    if (length <= 0 || used_default) return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, text.data(), length, nullptr,
                            &used_default) != length ||
        used_default)
        return std::nullopt;
    return text;
}

// The short (8.3) form of an existing path; empty when it cannot be had.
// A volume without short names gives the long path back.
std::wstring short_path(const std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        // Too small: the call reported the size it needs, zero included.
        if (length > 32768) return std::wstring();
        buffer.resize(length);
    }
}

// The ANSI text for a path that the A call gave as `ansi` and the W call as
// `wide`. When the ANSI code page spells the path, `ansi` as it is; when it
// would lose characters, the path's short form, which the system makes of
// plain ASCII; when there is no such form either, `ansi` again, which then
// names no file.
std::string spelled(std::string ansi, const std::wstring& wide) {
    if (wide.empty() || exact_ansi(wide)) return ansi;
    std::wstring shortened = short_path(wide);
    // A folder path keeps its final separator.
    if (!shortened.empty() && wide.back() == L'\\' && shortened.back() != L'\\') shortened += L'\\';
    if (const auto text = exact_ansi(shortened); text && !text->empty()) return *text;
    return ansi;
}

// The text of a call that returns the length it wrote or, when the buffer is
// too small, the size it needs (zero included): GetTempPath. Empty on failure.
template <class Char, class Call>
std::basic_string<Char> from_sizing_call(Call call) {
    std::vector<Char> buffer(MAX_PATH + 1);
    DWORD length = call(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length > buffer.size()) {
        buffer.resize(length);
        length = call(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length >= buffer.size()) return {};
    }
    return std::basic_string<Char>(buffer.data(), length);
}

// The text of a call that cuts it to the buffer and says so by filling the
// buffer: GetModuleFileName. Empty on failure or beyond the longest path.
template <class Char, class Call>
std::basic_string<Char> from_cutting_call(Call call) {
    std::vector<Char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = call(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return {};
        if (length < buffer.size()) return std::basic_string<Char>(buffer.data(), length);
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string temp_folder() {
    return spelled(from_sizing_call<char>([](DWORD size, char* text) { return GetTempPathA(size, text); }),
                   from_sizing_call<wchar_t>([](DWORD size, wchar_t* text) { return GetTempPathW(size, text); }));
}

// The short form is taken of the whole file path: every folder on the way
// and the file name itself may need one.
std::string module_path() {
    return spelled(
        from_cutting_call<char>([](DWORD size, char* text) { return GetModuleFileNameA(nullptr, text, size); }),
        from_cutting_call<wchar_t>([](DWORD size, wchar_t* text) { return GetModuleFileNameW(nullptr, text, size); }));
}

std::string current_directory() {
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return std::string();
    std::vector<char> buffer(needed);
    const DWORD length = GetCurrentDirectoryA(needed, buffer.data());
    if (length == 0 || length >= needed) return std::string();
    return std::string(buffer.data(), length);
}

bool set_current_directory(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != 0; }

bool create_folder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

// The folder takes the access list of its parent, which in the user's
// temporary folder admits only the user and the administrators.
bool create_private_folder(const std::string& path) { return create_folder(path); }

}  // namespace varrow::system
