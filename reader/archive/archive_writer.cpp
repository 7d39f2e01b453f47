/*
 * Serializes archives into one growing byte string: element() frames data as the data, its length
 * as 32-bit little-endian and its MD5 digest, and archive_builder appends such frames. Record
 * methods append the contents first and the tag last because readers walk backward from the
 * archive's end and meet the tag, then the key, first. tail() ends the archive with the marker
 * element; raw() adds unframed bytes.
 */
#include "reader/archive/archive_writer.h"

#include <stdexcept>

#include "reader/archive/element_layout.h"
#include "reader/archive/md5.h"
#include "reader/archive/record_grammar.h"

namespace tarnwick::reader {

std::string element(std::string_view data) {
    // Longer data could be written but not read back, since the reader refuses such lengths.
    if (data.size() > max_element_length)
        throw std::length_error("element of " + std::to_string(data.size()) + " bytes is too large for the archive");
    std::string out;
    out.reserve(data.size() + element_overhead);
    out.append(data);
    const auto n = static_cast<std::uint32_t>(data.size());
    // Low byte first: n = 258 gives the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
    out.append(md5(data).digest());
    return out;
}

archive_builder& archive_builder::stub(std::string_view image, std::string_view name, std::string_view key) {
    add_element(image);
    add_element(name);
    add_element(key);
    return add_element(form_of(record_kind::stub).tag);
}

archive_builder& archive_builder::value(std::string_view key, std::string_view text) {
    add_element(text);
    add_element(key);
    return add_element(form_of(record_kind::value).tag);
}

archive_builder& archive_builder::file(std::string_view key, std::string_view name, std::string_view contents) {
    add_element(contents);
    add_element(name);
    add_element(key);
    return add_element(form_of(record_kind::file).tag);
}

archive_builder& archive_builder::record(std::string_view tag, std::string_view key) {
    add_element(key);
    return add_element(tag);
}

archive_builder& archive_builder::add_element(std::string_view data) {
    bytes_ += element(data);
    return *this;
}

archive_builder& archive_builder::tail() { return add_element(tail_marker()); }

archive_builder& archive_builder::raw(std::string_view bytes) {
    bytes_.append(bytes);
    return *this;
}

}  // namespace tarnwick::reader
