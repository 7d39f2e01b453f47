#pragma once
// An output file that appears whole or not at all: the data goes to a
// temporary file in the same folder, which replaces the target only when
// everything has been written (a rename within one folder, so one step).
// A staged output that is not committed removes its temporary file.

#include <cstdint>
#include <string>
#include <string_view>

#include "varrow/system/file.h"
#include "varrow/system/scoped_file_removal.h"

namespace tarnwick::chunkpack {

class staged_output {
public:
    // Creates the temporary file; raises std::runtime_error naming the
    // target and the cause when it cannot.
    staged_output(std::string target, varrow::system::file::mode m);
    ~staged_output();
    staged_output(const staged_output&) = delete;
    staged_output& operator=(const staged_output&) = delete;

    // Raises std::runtime_error naming the target and the cause.
    void write(std::string_view data);
    // Closes the temporary file and puts it in the target's place.
    void commit();

    const std::string& temporary_path() const { return temporary_; }

private:
    std::string target_;
    std::string temporary_;
    varrow::system::file out_;
    // Closes out_ and removes the temporary file unless committed.
    varrow::system::scoped_file_removal uncommitted_;
};

// Writes `data` to `path` through a staged output.
void write_file_whole(const std::string& path, std::string_view data, varrow::system::file::mode m);

}  // namespace tarnwick::chunkpack
