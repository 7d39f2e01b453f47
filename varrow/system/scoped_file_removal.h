#pragma once
// The owner of a file that must not stay half-done: it removes the file when
// it goes, on every path out (an early return, an exception), unless the
// file has been kept.

#include <string>

#include "varrow/system/file.h"

namespace varrow::system {

class scoped_file_removal {
public:
    // Owns nothing.
    scoped_file_removal() noexcept = default;
    // Removes `path` when it goes. `open`, when given, is the file's own
    // open handle, which is closed first (Windows removes no open file); it
    // must outlive this owner.
    explicit scoped_file_removal(std::string path, file* open = nullptr) noexcept
        : path_(std::move(path)), open_(open) {}
    // remove_now(); raises nothing.
    ~scoped_file_removal() { remove_now(); }

    // The moved-from owner owns nothing afterwards.
    scoped_file_removal(scoped_file_removal&& other) noexcept;
    scoped_file_removal& operator=(scoped_file_removal&& other) noexcept;
    scoped_file_removal(const scoped_file_removal&) = delete;
    scoped_file_removal& operator=(const scoped_file_removal&) = delete;

    // The file stays: nothing is removed or closed from now on.
    void keep() noexcept;
    // Closes the open file given and removes the file now, unless it was
    // kept; afterwards the owner owns nothing. A file that cannot be removed
    // is left as it is (nothing is raised).
    void remove_now() noexcept;

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;  // empty: nothing owned
    file* open_ = nullptr;
};

}  // namespace varrow::system
