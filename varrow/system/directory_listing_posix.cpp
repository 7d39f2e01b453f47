/*
 * Lists a folder with opendir and readdir and sorts each entry into file, folder, folder link or
 * file link. The folder path kept in state is joined with the entry name whenever lstat or stat
 * must be asked about the entry. The DIR pointer is owned by a folder_listing_handle whose traits
 * call closedir. Folders are removed with rmdir and links with unlink, which removes the link
 * itself, not what it leads to.
 */
#include "varrow/system/directory_listing.h"
#include "varrow/system/handles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varrow::system {

folder_listing_traits::value_type folder_listing_traits::invalid() noexcept { return nullptr; }

void folder_listing_traits::close(value_type listing) noexcept { ::closedir(static_cast<DIR*>(listing)); }

struct directory_listing::state {
    folder_listing_handle dir;
    std::string folder;
};

directory_listing::directory_listing(std::unique_ptr<state> s) : state_(std::move(s)) {}

std::optional<directory_listing> directory_listing::open(const std::string& folder) {
    auto s = std::make_unique<state>();
    s->dir.reset(::opendir(folder.c_str()));
    if (!s->dir) return std::nullopt;
    // Kept so that next() can build full paths; it must end with a separator, since names are
    // appended to it directly.
    s->folder = folder;
    return directory_listing(std::move(s));
}

directory_listing::~directory_listing() = default;

directory_listing::directory_listing(directory_listing&& other) noexcept = default;

bool directory_listing::next(directory_entry& entry) {
    const dirent* found = ::readdir(static_cast<DIR*>(state_->dir.get()));
    if (!found) return false;
    entry.name = found->d_name;
    unsigned char type = found->d_type;
    // Some file systems leave d_type unknown; lstat then decides, and when lstat fails the entry
    // stays unknown and is reported as a file.
    if (type == DT_UNKNOWN) {
        // lstat: the entry itself, a link is not followed.
        struct stat info {};
        if (::lstat((state_->folder + entry.name).c_str(), &info) == 0)
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_LNK) {
        // stat follows the link only to learn whether it leads to a folder,
        // which makes it a folder entry as a Windows folder link is.
        struct stat target {};
        const bool to_folder = ::stat((state_->folder + entry.name).c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        entry.type = to_folder ? directory_entry::kind::folder_link : directory_entry::kind::file_link;
    } else if (type == DT_DIR) {
        entry.type = directory_entry::kind::folder;
    } else {
        entry.type = directory_entry::kind::file;
    }
    return true;
}

bool remove_folder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool remove_folder_link(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace varrow::system
