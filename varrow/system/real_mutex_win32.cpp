/*
 * Backs the machine-wide named mutex with a Windows kernel mutex: the constructor names it,
 * creates or opens it and keeps its handle, which wait() and unlock() use and the traits close.
 */
#include "varrow/exception.h"
#include "varrow/system/real_mutex.h"
#include "varrow/system/os_version.h"
#include "varrow/system/win32.h"
#include "varrow/text.h"

namespace varrow::system {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

// Null means no mutex here, since CreateMutexA and OpenMutexA report failure with null.
named_mutex_traits::value_type named_mutex_traits::invalid() noexcept { return 0; }

void named_mutex_traits::close(value_type h) noexcept { CloseHandle(as_handle(h)); }

real_mutex::real_mutex(const std::string& name) {
    // A null access list grants every user full access, so an installation
    // started by one user sees the mutex of another.
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;

    // For example "app" becomes "Global\app" from version 5 on and stays "app" up to version 4; a
    // failed version query gives major 0, so the short form.
    const std::string composed = compose_name(name, system::os_version().major);
    HANDLE opened = CreateMutexA(&attributes, FALSE, composed.c_str());
    // When creation fails, an existing mutex of that name is opened instead; when both fail, the
    // last error is raised.
    if (!opened) opened = OpenMutexA(MUTEX_MODIFY_STATE, FALSE, composed.c_str());
    if (!opened)
        throw exception(format_text("OpenMutex returned 0x%08x", static_cast<unsigned>(GetLastError())));
    handle_.reset(reinterpret_cast<std::intptr_t>(opened));
}

real_mutex::~real_mutex() = default;

bool real_mutex::wait(std::uint32_t milliseconds) {
    const DWORD result = WaitForSingleObject(as_handle(handle_.get()), milliseconds);
    if (result == WAIT_TIMEOUT) return false;
    if (result == WAIT_FAILED)
        throw exception(
            format_text("WaitForSingleObject returned 0x%08x", static_cast<unsigned>(GetLastError())));
    return true;  // signalled or abandoned
}

void real_mutex::unlock() {
    if (!ReleaseMutex(as_handle(handle_.get())))
        throw exception(format_text("ReleaseMutex returned 0x%08x", static_cast<unsigned>(GetLastError())));
}

}  // namespace varrow::system
