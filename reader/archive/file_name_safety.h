#pragma once
// Which file names from an archive may be written into a folder.

#include <string_view>

namespace tarnwick::reader {

// True for a name that stays inside the folder it is joined to: not empty,
// not "." or "..", and without folder separators or a drive (no '/', '\\'
// or ':'); nor one that Windows maps to another file (a final dot or
// blank) or to a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any
// extension).
bool is_plain_file_name(std::string_view name);

}  // namespace tarnwick::reader
