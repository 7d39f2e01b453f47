#include <algorithm>
#include <cstring>

#include "post/platform.h"
#include "varrow/system/handles.h"
#include "varrow/system/win32.h"

namespace tarnwick::post::platform {

namespace {

using varrow::system::socket_library;

// One successful WSAStartup, ended once by WSACleanup.
socket_library start_socket_library() noexcept {
    WSADATA data;
    return socket_library(WSAStartup(0x0202, &data) == 0);
}

}  // namespace

std::string dotted_ipv4_address(const std::string& host) noexcept {
    try {
        const socket_library library = start_socket_library();
        if (!library) return {};
        // gethostbyname is the IPv4 lookup; its entry belongs to the socket
        // library and is only read here.
        const hostent* entry = gethostbyname(host.c_str());
        if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
            !entry->h_addr_list[0])
            return {};
        in_addr address;
        std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        const char* dotted = inet_ntoa(address);
        return dotted ? std::string(dotted) : std::string();
    } catch (...) {
        return {};
    }
}

void convert_to_ansi_into(const std::u16string& text, std::string& buffer) {
    const std::size_t limit = std::min(text.size(), buffer.size());
    if (limit == 0) return;
    // With no flags and no default character given the conversion puts the
    // code page's default character for what it cannot map; a buffer that is
    // too short for a double-byte result keeps what was written into it.
    (void)WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWCH>(text.data()), static_cast<int>(limit),
                              buffer.data(), static_cast<int>(limit), nullptr, nullptr);
}

}  // namespace tarnwick::post::platform
