/*
 * Provides the Windows versions of the same helpers. Processes are started from a quoted command
 * line and waited on through their handle. Variables are set both in the process environment and
 * in the C runtime's copy. The language value goes to the current user's registry instead of a
 * file. Wine is detected through ntdll, and Unix paths become drive Z: paths. As on POSIX, program
 * caches the exit code: the destructor terminates only an unfinished child and then closes the
 * handle.
 */
#include "tests/support/test_platform.h"

#include <cstdlib>
#include <stdexcept>

#include "varrow/system/command_line.h"
#include "varrow/system/win32.h"

namespace tarnwick::reader::testing {

// Executables need the .exe extension to be started by path.
const char* const program_suffix = ".exe";

struct program::state {
    HANDLE process = nullptr;
    std::optional<std::uint32_t> code;
};

program::program(const std::string& path, const std::vector<std::string>& arguments)
    : state_(std::make_unique<state>()) {
    // Builds the whole command line as one string: the quoted path followed by the joined
    // arguments. CreateProcessA may write into this buffer, which is why command.data() comes from
    // a non-const string.
    std::string command = varrow::system::quote_argument(path);
    if (!arguments.empty()) {
        command += ' ';
        command += varrow::system::join_arguments(arguments);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        throw std::runtime_error("cannot start " + path);
    // Only the process handle is needed for waiting and terminating, so the thread handle is
    // released at once.
    CloseHandle(info.hThread);
    state_->process = info.hProcess;
}

program::~program() {
    if (!state_->code) kill();
    // The handle is closed only after kill() has waited on it.
    CloseHandle(state_->process);
}

std::uint32_t program::wait() {
    if (state_->code) return *state_->code;
    // Blocks with no timeout. Any result other than signalled throws and leaves code empty.
    if (WaitForSingleObject(state_->process, INFINITE) != WAIT_OBJECT_0) throw std::runtime_error("wait failed");
    DWORD code = 0;
    GetExitCodeProcess(state_->process, &code);
    state_->code = code;
    return code;
}

void program::kill() {
    // The code recorded for a killed child is 9 here, where the POSIX version records 137, so the
    // two platforms disagree on it.
    TerminateProcess(state_->process, 9);
    wait();
}

std::uint32_t run(const std::string& path, const std::vector<std::string>& arguments) {
    return program(path, arguments).wait();
}

void set_environment(const std::string& name, const std::optional<std::string>& value) {
    SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    // The C runtime keeps a copy of its own, which getenv() reads; an empty
    // value removes the name from it.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
}

// The config folder argument is unused. The value lives under HKEY_CURRENT_USER\Software\Tarnwick
// as "Language", and the key is created if it is missing.
void store_language_value(const std::optional<std::string>& value, const std::string&) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tarnwick", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the registry key");
    if (value)
        RegSetValueExA(key, "Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(value->data()),
                       static_cast<DWORD>(value->size()));
    else
        RegDeleteValueA(key, "Language");
    RegCloseKey(key);
}

bool make_link(const std::string& target, const std::string& link, bool folder) {
    // Unprivileged creation needs developer mode on Windows 10 and later.
    const DWORD flags = (folder ? 0x1u : 0u) | 0x2u /* SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE */;
    return CreateSymbolicLinkA(link.c_str(), target.c_str(), flags) != 0;
}

bool running_under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Only Wine's ntdll exports wine_get_version, so the lookup returns null on Windows itself.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string native_path(const std::string& unix_path) {
    // Wine maps drive Z: to the Unix root, so "/tmp/a" becomes "Z:\tmp\a".
    std::string out = "Z:";
    out += unix_path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

}  // namespace tarnwick::reader::testing
