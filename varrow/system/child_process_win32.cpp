/*
 * Starts a program through the shell with ShellExecuteExA and keeps the process handle it returns,
 * so that a caller can wait for the process and read its exit code. The handle is closed by
 * process_traits::close when the owner lets it go.
 */
#include "varrow/system/child_process.h"
#include "varrow/system/win32.h"
#include <shellapi.h>

namespace varrow::system {

namespace {

HANDLE as_handle(std::intptr_t process) { return reinterpret_cast<HANDLE>(process); }

}  // namespace

std::optional<child_process> child_process::start(const std::string& file, const std::string& parameters,
                                                  const std::string& directory) {
    SHELLEXECUTEINFOA request{};
    request.cbSize = sizeof(request);
    // SEE_MASK_NOCLOSEPROCESS asks the shell to return the process handle in hProcess; without it
    // there would be nothing to wait on.
    request.fMask = SEE_MASK_NOCLOSEPROCESS;
    request.hwnd = nullptr;
    request.lpVerb = nullptr;
    request.lpFile = file.c_str();
    request.lpParameters = parameters.c_str();
    request.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&request)) return std::nullopt;
    // The shell may hand the request to a running program and return no
    // process; wait() then fails.
    return child_process(reinterpret_cast<std::intptr_t>(request.hProcess));
}

void process_traits::close(value_type process) noexcept {
    CloseHandle(as_handle(process));
}

child_process::~child_process() = default;

child_process::child_process(child_process&& other) noexcept = default;

bool child_process::wait() {
    // Waits with no time limit; an owner that holds no process fails at once.
    return process_ && WaitForSingleObject(as_handle(process_.get()), INFINITE) == WAIT_OBJECT_0;
}

std::optional<std::uint32_t> child_process::exit_code() {
    DWORD code = 0;
    if (!process_ || !GetExitCodeProcess(as_handle(process_.get()), &code)) return std::nullopt;
    return static_cast<std::uint32_t>(code);
}

}  // namespace varrow::system
