#include "varrow/system/os_version.h"
#include "varrow/system/win32.h"

namespace varrow::system {

os_version_number os_version() noexcept {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);  // 148 bytes
    // The result is not looked at: a failed call leaves the zeroed fields.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    (void)GetVersionExA(&info);
#pragma GCC diagnostic pop
    return {info.dwMajorVersion, info.dwMinorVersion};
}

}  // namespace varrow::system
