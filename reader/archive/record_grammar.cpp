/*
 * Maps a tag element's data to its record form and an element role to its printed name, both over
 * the grammar table.
 */
#include "reader/archive/record_grammar.h"

#include "reader/archive/element_layout.h"

namespace tarnwick::reader {

// The marker is tested before the table; forms with an empty tag are skipped, so only the named
// tags match there.
const record_form& form_of_tag(std::string_view tag) {
    if (tag == tail_marker()) return form_of(record_kind::tail);
    for (const record_form& f : record_forms)
        if (!f.tag.empty() && f.tag == tag) return f;
    return form_of(record_kind::other);
}

std::string_view role_name(element_role role) {
    switch (role) {
        case element_role::tag: return "tag";
        case element_role::key: return "key";
        case element_role::value: return "value";
        case element_role::file_name: return "file name";
        case element_role::contents: return "contents";
        case element_role::image: return "image";
        case element_role::tail: return "tail";
    }
    // Reached only for a value outside the enumerators.
    return "tag";
}

}  // namespace tarnwick::reader
