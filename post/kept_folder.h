#pragma once
// The platform's side of kept reports: where the user's folder for them is,
// making it private to the user, whole-or-nothing writes, and the lock that
// lets one run at a time send or prune what is kept (kept_folder_win32.cpp,
// kept_folder_posix.cpp).

#include <filesystem>
#include <optional>
#include <string_view>

#include "varrow/system/handles.h"

namespace tarnwick::post::kept_folder {

// The folder for kept reports: %LOCALAPPDATA%\<product>\Reports on Windows
// (the user's local application-data folder when the variable is unset);
// $XDG_STATE_HOME/<product in lower case>/reports elsewhere, with
// ~/.local/state in place of an unset or relative XDG_STATE_HOME. nullopt
// when no such base folder can be named. Looks at nothing on disk. Raises
// nothing but std::bad_alloc.
std::optional<std::filesystem::path> location();

// Creates `folder` and the missing folders above it. Those it creates give
// only the user access (0700 on POSIX; on Windows a protected ACL that
// grants the user alone). False, with nothing of it left half made that
// matters, when it cannot; an existing folder is left as it is. Raises
// nothing.
bool make_private(const std::filesystem::path& folder) noexcept;

// Writes `bytes` to `target` whole or not at all: into a new file beside
// it (`target` with ".tmp" added, replacing one a crashed run left),
// flushed to the disk, then renamed over `target`. False when any step
// fails; the new file is then removed and `target` is as it was. Raises
// nothing.
bool write_whole(const std::filesystem::path& target, std::string_view bytes) noexcept;

// Tries to take the folder's lock without waiting: an open lock file
// ("lock" in the folder) held exclusively. The result owns nothing when
// another run holds it or the file cannot be opened. The system releases
// the lock when the handle is closed, also when the process dies, so a
// crashed run never blocks the folder. Raises nothing.
varrow::system::file_handle try_lock(const std::filesystem::path& folder) noexcept;

}  // namespace tarnwick::post::kept_folder
