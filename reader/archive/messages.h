#pragma once
// Texts of the installer that more than one part shows.

#include <string>

namespace tarnwick::reader {

inline constexpr const char invalid_archive_caption[] = "Invalid Archive!";

// The invalid-archive message, ending with the product's web-site address.
std::string invalid_archive_text();

// The window that shows a long extraction: its title (the product's name)
// and what it says is being done.
std::string extraction_progress_caption();
inline constexpr const char extraction_progress_text[] = "Checking and unpacking the installation files...";

}  // namespace tarnwick::reader
