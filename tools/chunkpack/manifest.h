#pragma once
// The installer manifest: one record a line, in the order of the archive.
//
//   stub PATH [NAME] [KEY]   the installer program; NAME defaults to the
//                            base name of PATH, KEY to "stub"
//   file KEY NAME PATH       a file extracted as NAME; a non-empty KEY also
//                            becomes a variable whose value is NAME
//   value KEY VALUE          an installer variable
//   trailing PATH            bytes appended behind the archive
//
// Words are separated by blanks or tabs. A word in double quotes may hold
// blanks, '#' and the escapes \" \\ \t \r \n \xHH; "" is the empty word.
// Outside quotes every other byte stands for itself (a backslash too, so
// Windows paths need no doubling). '#' at the start of a word begins a
// comment that runs to the end of the line. Relative paths are taken from
// the manifest's own folder (or a base folder given instead). Texts are
// stored byte for byte.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::chunkpack {

// Where a word stands in the manifest (both from 1; the column counts
// bytes); line 0 for records given on the command line.
struct manifest_place {
    std::size_t line = 0;
    std::size_t column = 0;
};

struct manifest_record {
    enum class kind { file, value };
    kind what = kind::value;
    std::string key;
    std::string name_or_value;  // the file name of a file record, or the value
    std::string path;           // file records: the resolved path
    std::size_t line = 0;
    manifest_place path_place;  // file records: where the path stands
};

struct manifest {
    std::string stub_path;
    std::string stub_name;
    std::string stub_key;
    std::vector<manifest_record> records;  // in the manifest's order
    std::optional<std::string> trailing_path;
    manifest_place stub_place, trailing_place;  // where their paths stand
    // Every path the manifest names, resolved, in the manifest's order.
    std::vector<std::string> inputs() const;
};

// A fault in the manifest, at a line and a column (both from 1; the column
// counts bytes). what() is "SOURCE:LINE:COLUMN: MESSAGE".
struct manifest_error : std::runtime_error {
    manifest_error(const std::string& source, std::size_t line, std::size_t column, const std::string& message);
    std::size_t line;
    std::size_t column;
    std::string message;
};

// Parses `text`; `source` names it in error messages; relative paths are
// joined to `base_folder` (empty: left as they are).
manifest parse_manifest(std::string_view text, const std::string& source, const std::string& base_folder);

// The folder part of a path, with its final separator ("" when none).
std::string folder_of(const std::string& path);
// True for a path that does not depend on a base folder: starting with a
// separator, or with a drive letter and colon.
bool is_absolute_path(std::string_view path);
// The part of a path behind its last separator.
std::string base_name(const std::string& path);

}  // namespace tarnwick::chunkpack
