#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "varrow/system/user_value.h"

namespace varrow::system {

namespace {

std::string config_folder() {
    // Only an absolute $XDG_CONFIG_HOME counts; otherwise ~/.config.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config";
    return std::string();
}

}  // namespace

std::optional<std::string> read_user_value(const std::string& program, const std::string& name,
                                           std::size_t max_length) {
    const std::string folder = config_folder();
    if (folder.empty()) return std::nullopt;
    // A program named like a registry key below Software (Acme\Widget) is a
    // folder below the configuration folder (Acme/Widget).
    std::string program_folder = program;
    std::replace(program_folder.begin(), program_folder.end(), '\\', '/');
    std::FILE* file = std::fopen((folder + "/" + program_folder + "/" + name).c_str(), "rb");
    if (!file) return std::nullopt;
    // Two bytes more than the longest value are enough to tell a value of
    // max_length bytes with its line feed from one that is too long.
    std::string value(max_length + 2, '\0');
    const std::size_t length = std::fread(value.data(), 1, value.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    value.resize(length);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (value.size() > max_length) return std::nullopt;
    return value.substr(0, std::strlen(value.c_str()));
}

}  // namespace varrow::system
