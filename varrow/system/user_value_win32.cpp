#include <cstring>
#include <vector>

#include "varrow/system/handles.h"
#include "varrow/system/user_value.h"
#include "varrow/system/win32.h"

namespace varrow::system {

void registry_key_traits::close(value_type key) noexcept { RegCloseKey(static_cast<HKEY>(key)); }

std::optional<std::string> read_user_value(const std::string& program, const std::string& name,
                                           std::size_t max_length) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\" + program).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    const registry_key key(opened);
    std::vector<BYTE> buffer(max_length + 1, 0);
    DWORD size = static_cast<DWORD>(buffer.size());
    // A value longer than the buffer makes the call fail; the type is not examined.
    if (RegQueryValueExA(static_cast<HKEY>(key.get()), name.c_str(), nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A full buffer without a terminating zero is not text of at most max_length characters.
    if (size == buffer.size() && buffer.back() != 0) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(buffer.data());
    return std::string(text, strnlen(text, size));
}

}  // namespace varrow::system
