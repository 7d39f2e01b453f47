#pragma once
// The version of the running operating system.

#include <cstdint>

namespace varrow::system {

struct os_version_number {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

// The operating system's major and minor version: GetVersionExA on Windows
// (the program's manifest makes it report the real version), the first two
// numbers of the kernel release elsewhere. Fields it cannot learn stay 0.
// Raises nothing.
os_version_number os_version() noexcept;

}  // namespace varrow::system
