#pragma once
// The installer variables: named text values through which the archive tells
// the installer what to start and how, and the expansion of %name%
// references in them.

#include <cstddef>
#include <map>
#include <string>

#include "varrow/exception.h"

namespace tarnwick::reader {

// A bound of variable_store::expand was reached; the description says which.
VARROW_ERROR_CLASS(expansion_limit, varrow::exception, "installer_variables.expansion_limit");

// The bounds of one expansion. The defaults are far beyond what a real
// executable path or parameter text needs; smaller ones keep a fuzzer's
// inputs quick.
struct expansion_bounds {
    std::size_t result = 1024 * 1024;         // bytes of the result
    std::size_t references = 1000000;         // references resolved
    std::size_t scanned = 256 * 1024 * 1024;  // bytes of values entered
};

class variable_store {
public:
    // The stored value for reading or assignment; a missing name is first
    // added with an empty value.
    std::string& value_of(const std::string& name);
    // Adds the entry only when the name is not present yet; an existing entry
    // is left unchanged.
    void insert_first(const std::string& name, const std::string& value);
    // Pure look-up: the stored value, or nullptr when the name is absent.
    // Never adds an entry. The pointer stays valid while the entry exists.
    const std::string* find_value(const std::string& name) const;
    // A copy of `text` with every %name% reference to a variable replaced by
    // the variable's value, itself expanded first. Names are matched byte for
    // byte; a reference to an unknown name stays as text, and its closing %
    // may open the next reference; in a run of %s only the last one opens a
    // reference; an unclosed % is ordinary text. A reference to a variable
    // that is already being expanded (a cycle, direct or through others)
    // stays as text, so expansion always ends. References may nest to any
    // depth (the walk does not recurse on the machine stack). Raises
    // expansion_limit, before the time or memory for it are spent, when the
    // result would exceed 1 MiB after a reference was resolved, more than
    // 1000000 references would be resolved (values that double at each
    // level, or chains that expand to nothing over and over), or more than
    // 256 MiB of values would be scanned (long names resolved over and
    // over). Time is linear in the bytes scanned and produced.
    std::string expand(const std::string& text) const { return expand(text, expansion_bounds()); }
    // The same with other bounds.
    std::string expand(const std::string& text, const expansion_bounds& bounds) const;

    const std::map<std::string, std::string>& entries() const { return entries_; }

private:
    std::map<std::string, std::string> entries_;
};

}  // namespace tarnwick::reader
