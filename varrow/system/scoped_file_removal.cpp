/*
 * A move hands over the path and the open file and empties the source; every removal ends by
 * clearing both through keep().
 */
#include "varrow/system/scoped_file_removal.h"

#include <utility>

namespace varrow::system {

scoped_file_removal::scoped_file_removal(scoped_file_removal&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), open_(std::exchange(other.open_, nullptr)) {}

scoped_file_removal& scoped_file_removal::operator=(scoped_file_removal&& other) noexcept {
    if (this != &other) {
        // The target first removes the file it owns, which would otherwise stay behind when
        // replaced.
        remove_now();
        path_ = std::exchange(other.path_, std::string());
        open_ = std::exchange(other.open_, nullptr);
    }
    return *this;
}

void scoped_file_removal::keep() noexcept {
    path_.clear();
    open_ = nullptr;
}

void scoped_file_removal::remove_now() noexcept {
    if (path_.empty()) return;
    if (open_) open_->close();
    // The caller's error code is what it reports; a failed removal must not
    // change it.
    const std::uint32_t saved = last_error();
    (void)remove_file(path_);
    set_last_error(saved);
    keep();
}

}  // namespace varrow::system
