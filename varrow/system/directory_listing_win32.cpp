/*
 * Lists a folder with FindFirstFileA and FindNextFileA. FindFirstFileA already yields the first
 * entry when the listing opens, so state keeps it in data with pending set, and the first next()
 * returns it without another call; later calls fetch with FindNextFileA. An entry with the
 * reparse-point attribute is a link, and it is a folder link when the folder attribute is set as
 * well.
 */
#include "varrow/system/directory_listing.h"
#include "varrow/system/handles.h"
#include "varrow/system/win32.h"

namespace varrow::system {

folder_listing_traits::value_type folder_listing_traits::invalid() noexcept { return INVALID_HANDLE_VALUE; }

void folder_listing_traits::close(value_type listing) noexcept { FindClose(listing); }

struct directory_listing::state {
    folder_listing_handle find;
    WIN32_FIND_DATAA data{};
    bool pending = true;  // data holds an entry not yet returned
};

directory_listing::directory_listing(std::unique_ptr<state> s) : state_(std::move(s)) {}

std::optional<directory_listing> directory_listing::open(const std::string& folder) {
    auto s = std::make_unique<state>();
    // The folder ends with a separator, so appending * matches every entry inside it.
    s->find.reset(FindFirstFileA((folder + "*").c_str(), &s->data));
    if (!s->find) return std::nullopt;
    return directory_listing(std::move(s));
}

directory_listing::~directory_listing() = default;

directory_listing::directory_listing(directory_listing&& other) noexcept = default;

bool directory_listing::next(directory_entry& entry) {
    // False when FindNextFileA fails, which includes the end of the listing.
    if (!state_->pending && !FindNextFileA(state_->find.get(), &state_->data)) return false;
    state_->pending = false;
    const DWORD attributes = state_->data.dwFileAttributes;
    entry.name = state_->data.cFileName;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        entry.type = folder ? directory_entry::kind::folder_link : directory_entry::kind::file_link;
    else
        entry.type = folder ? directory_entry::kind::folder : directory_entry::kind::file;
    return true;
}

bool remove_folder(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

// A folder link (directory symbolic link, junction) is removed like an empty
// folder; RemoveDirectoryA removes the link and leaves its target alone.
bool remove_folder_link(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

}  // namespace varrow::system
