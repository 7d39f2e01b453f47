#pragma once
// chunkpack's commands and what they share. Each command takes the
// arguments behind its name and returns the exit status; errors are raised
// as usage_error (status 2) or any other std::exception (status 1).

#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::chunkpack {

struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole file; raises std::runtime_error naming the file and the cause.
std::string read_whole_file(const std::string& path);

int run_create(const std::vector<std::string>& args);
int run_list(const std::vector<std::string>& args);
int run_verify(const std::vector<std::string>& args);
int run_extract(const std::vector<std::string>& args);

}  // namespace tarnwick::chunkpack
