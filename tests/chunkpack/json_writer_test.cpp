#include <gtest/gtest.h>

#include <string>

#include "tools/chunkpack/json_writer.h"

namespace {

using tarnwick::chunkpack::json_string;
using tarnwick::chunkpack::json_writer;

TEST(JsonWriter, TextsAreAsciiWithEveryByteRecoverable) {
    EXPECT_EQ(json_string("plain"), "\"plain\"");
    EXPECT_EQ(json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(json_string(std::string("\0\n\x1f\x7f\x80\xff", 6)), "\"\\u0000\\u000a\\u001f\\u007f\\u0080\\u00ff\"");
}

TEST(JsonWriter, NestedDocumentHasCommasAndIndentation) {
    json_writer j;
    j.begin_object();
    // 4294967296 is one more than the largest 32-bit value, so the full 64-bit number must come
    // out.
    j.key("n").value(std::uint64_t{4294967296});
    j.key("list").begin_array();
    j.value(true).value(false).null();
    // An empty object or array is written as its two brackets with no line break between them.
    j.begin_object().end_object();
    j.end_array();
    j.key("empty").begin_array().end_array();
    j.end_object();
    EXPECT_EQ(j.text(),
              "{\n"
              "  \"n\": 4294967296,\n"
              "  \"list\": [\n"
              "    true,\n"
              "    false,\n"
              "    null,\n"
              "    {}\n"
              "  ],\n"
              "  \"empty\": []\n"
              "}\n");
}

}  // namespace
