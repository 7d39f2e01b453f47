#pragma once
// The report tool's own platform calls, behind a platform-neutral face
// (platform_win32.cpp, platform_posix.cpp).

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::post::platform {

// The first IPv4 address of `host` in dotted-decimal form, or the empty text
// when the socket library cannot be started or the host has no IPv4 address.
// Starts and ends the socket library on its own. Raises nothing.
std::string dotted_ipv4_address(const std::string& host) noexcept;

// The next part of a text converted into the system's ANSI code page, given
// the room that is left for the whole text's conversion: the bytes that one
// conversion of the whole writes there, at most `room` of them. Characters
// the code page lacks become its default character. `complete` is false when
// the room ran out before the part's end; nothing of later parts may follow
// then. Raises nothing but std::bad_alloc.
std::string ansi_copy(std::u16string_view text, std::size_t room, bool& complete);

}  // namespace tarnwick::post::platform
