#pragma once
// The installer's verdict on an archive, taken from a walk of it: which
// elements the installer reads, whether it finds the archive valid, and what
// the walk saw beyond that (reported as warnings, not failures).

#include <cstddef>
#include <string>
#include <vector>

#include "tools/chunkpack/archive_walk.h"

namespace tarnwick::chunkpack {

struct verdict {
    // The installer's own result: a tail element read and no element that
    // it reads failing its digest.
    bool valid = false;
    // Why the archive is not valid; empty when it is.
    std::string problem;
    // Records (reading order) that the installer reads: archive_walk::records
    // [0, records_read). Its files are extracted from these only.
    std::size_t records_read = 0;
    // How many elements of the last of those records it reads (fewer than
    // its form's `read` when a digest fails or the record is cut short).
    std::size_t last_record_elements = 0;

    // Whether the installer reads element `index` of record `record`.
    bool reads(std::size_t record, std::size_t index) const;
    // Findings that do not change the installer's result: elements it never
    // reads, where and why it stops reading before the stub record.
    std::vector<std::string> warnings;
};

verdict judge(const archive_walk& in);

}  // namespace tarnwick::chunkpack
