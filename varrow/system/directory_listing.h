#pragma once
// The entries of one folder, and the removal of folders and folder links
// (files are removed with remove_file of varrow/system/file.h).

#include <memory>
#include <optional>
#include <string>

namespace varrow::system {

struct directory_entry {
    enum class kind {
        file,
        folder,
        // A symbolic link, junction or other reparse point: removed as a
        // link, never entered. A folder_link is a folder entry (Windows: the
        // folder attribute is set; POSIX: the link leads to a folder), a
        // file_link is any other link (POSIX: to a file, to nothing, or in a
        // loop).
        folder_link,
        file_link,
    };
    std::string name;
    kind type = kind::file;
};

class directory_listing {
public:
    // Starts the listing of `folder`, a path that ends with a separator
    // (FindFirstFileA of folder + "*" on Windows, opendir on POSIX). Nothing
    // when the folder is missing or cannot be read.
    static std::optional<directory_listing> open(const std::string& folder);

    ~directory_listing();
    directory_listing(directory_listing&& other) noexcept;
    directory_listing& operator=(directory_listing&&) = delete;
    directory_listing(const directory_listing&) = delete;
    directory_listing& operator=(const directory_listing&) = delete;

    // The next entry, in the order the platform lists them (the first one
    // included, "." and ".." among them); false at the end.
    bool next(directory_entry& entry);

private:
    struct state;
    explicit directory_listing(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

// RemoveDirectoryA / rmdir; false when the folder stays.
bool remove_folder(const std::string& path);
// Removes a folder_link itself, never what it leads to: RemoveDirectoryA /
// unlink. False when the link stays.
bool remove_folder_link(const std::string& path);

}  // namespace varrow::system
