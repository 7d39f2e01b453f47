#pragma once
// The archive's record grammar, in one table: which records exist, which
// elements each holds and in what order, and how many of them the installer
// reads. The installer's reader, chunkpack's walk, verdict and report and
// the writer all take the records' shape from here.
//
// A record is read backward: its tag element comes first, then its key,
// then the rest. The tail element is a record of one element (the marker),
// and a record whose tag is none of the known ones is read as tag and key.

#include <array>
#include <cstddef>
#include <string_view>

namespace tarnwick::reader {

enum class record_kind { value, file, stub, tail, other };

// What an element of a record holds.
enum class element_role { tag, key, value, file_name, contents, image, tail };

struct record_form {
    record_kind kind;
    // The kind's name as chunkpack prints it.
    std::string_view name;
    // The tag element's data; empty for the tail (its element is the
    // marker, tail_marker()) and for unknown tags.
    std::string_view tag;
    // The record's elements in reading order (from the tag toward the start
    // of the file); the first `elements` entries count.
    std::array<element_role, 4> roles;
    std::size_t elements;
    // How many of them, from the tag on, the installer reads: the stub's file
    // name and image are never read, and nothing after the key of an
    // unknown tag.
    std::size_t read;
};

inline constexpr std::array<record_form, 5> record_forms = {{
    {record_kind::value, "value", "value",
     {element_role::tag, element_role::key, element_role::value}, 3, 3},
    {record_kind::file, "file", "file",
     {element_role::tag, element_role::key, element_role::file_name, element_role::contents}, 4, 4},
    {record_kind::stub, "stub", "stub",
     {element_role::tag, element_role::key, element_role::file_name, element_role::image}, 4, 2},
    {record_kind::tail, "tail", "", {element_role::tail}, 1, 1},
    {record_kind::other, "other", "", {element_role::tag, element_role::key}, 2, 2},
}};

constexpr const record_form& form_of(record_kind kind) {
    for (const record_form& f : record_forms)
        if (f.kind == kind) return f;
    return record_forms.back();
}

// The form of the record whose tag element holds `tag`: compared as whole
// byte strings, case-sensitively; the marker text is the tail; anything
// else is `other`.
const record_form& form_of_tag(std::string_view tag);

// Where `role` stands in a record of `kind` (reading order), or `elements`
// when the record has no such element.
constexpr std::size_t index_of(record_kind kind, element_role role) {
    const record_form& f = form_of(kind);
    for (std::size_t i = 0; i < f.elements; ++i)
        if (f.roles[i] == role) return i;
    return f.elements;
}

// The role's name as chunkpack prints it: "tag", "key", "value",
// "file name", "contents", "image" or "tail".
std::string_view role_name(element_role role);

}  // namespace tarnwick::reader
