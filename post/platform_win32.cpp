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

std::string ansi_copy(std::u16string_view text, std::size_t room, bool& complete) {
    complete = true;
    if (text.empty()) return {};
    // No character of any ANSI code page takes more than three bytes per
    // code unit, so the buffer is short only when the room is.
    std::string buffer(std::min(room, text.size() * 3), '\0');
    if (buffer.empty()) {
        complete = false;
        return buffer;
    }
    // With no flags and no default character given the conversion puts the
    // code page's default character for what it cannot map.
    const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWCH>(text.data()), static_cast<int>(text.size()),
                                      buffer.data(), static_cast<int>(buffer.size()), nullptr, nullptr);
    if (n > 0) {
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }
    // The room ran out: what was written into it stays, and the rest of the
    // room is zero bytes.
    complete = false;
    return buffer;
}

}  // namespace tarnwick::post::platform
