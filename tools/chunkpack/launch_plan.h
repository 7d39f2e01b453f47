#pragma once
// What the installer will start once it has read an archive, worked out from
// the archive's variables alone, and what in them keeps it from starting
// what was meant: no setup program, no report tool, references to variables
// that nothing defines.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/chunkpack/archive_walk.h"
#include "tools/chunkpack/verdict.h"

namespace tarnwick::chunkpack {

// A variable as a record gives it: name and value (a file record's key and
// its file name).
using archive_variable = std::pair<std::string, std::string>;

struct launch_plan {
    // The setup program, relative to the working folder, expanded; nothing
    // when no record gives `executable` or it expands to empty text: the
    // installer then starts nothing.
    std::optional<std::string> executable;
    // Its parameters, expanded (the user's language option not included).
    std::string parameters;
    // The report tool, expanded; nothing when no record gives `post` or it
    // expands to empty text.
    std::optional<std::string> report_tool;
    // Why the installer starts no setup program (empty when it starts one):
    // the finding that create refuses an archive for unless told otherwise.
    std::string no_setup_program;
    // The other findings, one sentence each, ready to print as warnings.
    std::vector<std::string> findings;

    // no_setup_program, if any, then the others.
    std::vector<std::string> all_findings() const;
};

// `variables` in the order the installer receives them, the record nearest
// the end of the file first (the first value of a name is kept). The
// built-in `source` and `commandline` stay as the references %source% and
// %commandline% in the expanded texts. Raises nothing but std::bad_alloc;
// a text beyond the installer's expansion bounds is a finding.
launch_plan plan_launch(const std::vector<archive_variable>& variables);

// The variables that the installer takes from the records it reads, in the
// order it takes them (value records, and file records with a key).
std::vector<archive_variable> variables_read(const archive_walk& in, const verdict& v);

// The plan as text lines: what is started, with its parameters, then the
// report tool.
std::string launch_text(const launch_plan& plan);

}  // namespace tarnwick::chunkpack
