#pragma once
// What list and verify print: a line per record or one JSON document, the
// installer's verdict, warnings, and where the signature lies.

#include <optional>
#include <string>
#include <vector>

#include "tools/chunkpack/archive_walk.h"
#include "tools/chunkpack/verdict.h"

namespace tarnwick::chunkpack {

// Printable ASCII as it is; quote, backslash and other bytes escaped (\xHH).
std::string quoted(const std::string& text);

// One line per record in file order, then the tail, the trailing bytes and
// the signature.
std::string listing_text(const archive_walk& in);

// Where the signature lies and whether the archive ends in front of it;
// empty for a file without a certificate table.
std::string signature_text(const archive_walk& in);

struct launch_plan;

// The whole walk as one JSON document: verdict, warnings, records
// with their elements, tail, trailing bytes, certificate table, and what the
// installer starts with its findings (`launch`, null for an archive that the
// installer refuses).
std::string json_report(const std::string& path, const archive_walk& in, const verdict& v,
                        const std::optional<launch_plan>& plan);

// Writes each warning to standard error, one line each:
// "chunkpack: warning: PATH: TEXT".
void print_warnings(const std::string& path, const std::vector<std::string>& warnings);

}  // namespace tarnwick::chunkpack
