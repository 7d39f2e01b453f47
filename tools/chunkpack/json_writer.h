#pragma once
// A small writer of JSON text (RFC 8259), enough for chunkpack's reports.
// Texts are byte texts: each byte is written as the character of the same
// number (U+0000 to U+00FF), bytes outside printable ASCII as \u00XX, so
// the output is plain ASCII and a reader gets the bytes back exactly (in
// Python: text.encode("latin-1")).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::chunkpack {

class json_writer {
public:
    json_writer& begin_object();
    json_writer& end_object();
    json_writer& begin_array();
    json_writer& end_array();
    // The name of the next member of the current object.
    json_writer& key(std::string_view name);
    json_writer& value(std::string_view text);
    json_writer& value(const char* text) { return value(std::string_view(text)); }
    json_writer& value(std::uint64_t number);
    json_writer& value(std::uint32_t number) { return value(std::uint64_t{number}); }
    json_writer& value(bool flag);
    json_writer& null();

    // The document so far, indented by two blanks a level.
    const std::string& text() const { return out_; }

private:
    json_writer& open(char bracket);
    json_writer& close(char bracket);
    void before_value();
    void newline();

    std::string out_;
    // Per open object or array: whether it has a member yet.
    std::vector<bool> has_member_;
    bool after_key_ = false;
};

// The text as a JSON string, quotes included.
std::string json_string(std::string_view bytes);

}  // namespace tarnwick::chunkpack
