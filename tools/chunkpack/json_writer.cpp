/*
 * Builds indented JSON in one string through chained calls. A stack of flags, one per open object
 * or array, tells before_value whether a comma is due and sets the indent depth for newline. After
 * key, the next value skips both, so it stays on the key's line. Each end call must match an open
 * begin.
 */
#include "tools/chunkpack/json_writer.h"

#include "tools/chunkpack/byte_quoting.h"
#include "varrow/text.h"

namespace tarnwick::chunkpack {

std::string json_string(std::string_view bytes) {
    return quote_bytes(bytes, [](unsigned char c) { return varrow::format_text("\\u%.4x", static_cast<unsigned>(c)); });
}

void json_writer::newline() {
    out_ += '\n';
    out_.append(2 * has_member_.size(), ' ');
}

void json_writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_member_.empty()) {
        if (has_member_.back()) out_ += ',';
        has_member_.back() = true;
        newline();
    }
}

json_writer& json_writer::begin_object() { return open('{'); }

json_writer& json_writer::open(char bracket) {
    before_value();
    out_ += bracket;
    has_member_.push_back(false);
    return *this;
}

json_writer& json_writer::end_object() { return close('}'); }

// An empty container closes right after its opening bracket, as in {}; one with members gets a
// newline at the parent's depth first, because the level is popped before newline runs.
json_writer& json_writer::close(char bracket) {
    const bool had = has_member_.back();
    has_member_.pop_back();
    if (had) newline();
    out_ += bracket;
    if (has_member_.empty()) out_ += '\n';
    return *this;
}

json_writer& json_writer::begin_array() { return open('['); }

json_writer& json_writer::end_array() { return close(']'); }

json_writer& json_writer::key(std::string_view name) {
    before_value();
    out_ += json_string(name);
    out_ += ": ";
    after_key_ = true;
    return *this;
}

json_writer& json_writer::value(std::string_view text) {
    before_value();
    out_ += json_string(text);
    return *this;
}

json_writer& json_writer::value(std::uint64_t number) {
    before_value();
    out_ += std::to_string(number);
    return *this;
}

json_writer& json_writer::value(bool flag) {
    before_value();
    out_ += flag ? "true" : "false";
    return *this;
}

json_writer& json_writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

}  // namespace tarnwick::chunkpack
