#pragma once
// The certificate table (code signature) of a PE image, as its header
// names it.

#include <cstdint>
#include <optional>

#include "varrow/system/file.h"

namespace tarnwick::reader {

// The PE certificate table named by an image's header: offset and size.
struct certificate_table {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};
// Reads the headers of the file and returns its certificate table when the
// file is a PE image that names one; nothing otherwise.
std::optional<certificate_table> find_certificate_table(varrow::system::file& archive);

}  // namespace tarnwick::reader
