#pragma once
// A short text value kept for a program in the current user's settings.

#include <cstddef>
#include <optional>
#include <string>

namespace varrow::system {

// The value `name` of `program`, or nothing when there is none that fits.
// Windows: value `name` of HKEY_CURRENT_USER\Software\<program>, at most
// `max_length` characters (a value of max_length + 1 bytes without a
// terminating zero, or a longer one, is refused; the type is not examined).
// `program` may name a key below Software with backslashes (Acme\Widget).
// POSIX: the bytes of the file $XDG_CONFIG_HOME/<program>/<name>, each
// backslash of `program` a folder step (an unset,
// empty or relative $XDG_CONFIG_HOME means ~/.config), one trailing line
// feed dropped; more than `max_length` bytes are refused. On both the text
// ends at a zero byte. Raises nothing but std::bad_alloc.
std::optional<std::string> read_user_value(const std::string& program, const std::string& name,
                                           std::size_t max_length);

}  // namespace varrow::system
