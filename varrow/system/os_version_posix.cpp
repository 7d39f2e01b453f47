#include <cstdlib>

#include <sys/utsname.h>

#include "varrow/system/os_version.h"

namespace varrow::system {

os_version_number os_version() noexcept {
    utsname names;
    if (uname(&names) != 0) return {};
    // A release reads like 6.1.0-18-amd64: the first two numbers count.
    os_version_number version;
    char* rest = nullptr;
    version.major = static_cast<std::uint32_t>(std::strtoul(names.release, &rest, 10));
    if (rest && *rest == '.') version.minor = static_cast<std::uint32_t>(std::strtoul(rest + 1, nullptr, 10));
    return version;
}

}  // namespace varrow::system
