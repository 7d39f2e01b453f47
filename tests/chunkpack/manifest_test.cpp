/*
 * Tests parse_manifest, which turns a line-oriented manifest of stub, file, value and trailing
 * records into a manifest object. Relative paths are joined onto the base directory given as the
 * third argument, while absolute POSIX and drive-letter paths are kept as they are. Good rows
 * check each record's kind, key, name or value, path and line. Bad rows check that manifest_error
 * gives a 1-based line and column, a message, and a what() that starts with "name:line:column: ".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/chunkpack/manifest.h"

namespace {

using tarnwick::chunkpack::manifest;
using tarnwick::chunkpack::manifest_error;
using tarnwick::chunkpack::manifest_record;
using tarnwick::chunkpack::parse_manifest;

const std::string stub_line = "stub Reader.exe\n";

// One record line behind a stub line, and the record it must give.
struct good_line {
    std::string line;
    manifest_record::kind kind;
    // The path is empty for value records; file records have it joined onto the base when
    // relative.
    std::string key, name_or_value, path;
};

TEST(ManifestParser, GoodLinesGiveTheirRecords) {
    using k = manifest_record::kind;
    // Rows cover several cases. Quotes allow blanks and "" gives an empty word. Backslash escapes
    // (\\, \", \t, \r, \n, \xHH) act only inside quotes. '#' starts a comment only as a new word
    // outside quotes. Leading blanks and a final CR are dropped. An unquoted backslash stays
    // literal, so build\setup.exe counts as relative and is joined to the base.
    const std::vector<good_line> table = {
        {"file post post.exe bin/post.exe", k::file, "post", "post.exe", "base/bin/post.exe"},
        {"file \"\" readme.txt docs/readme.txt", k::file, "", "readme.txt", "base/docs/readme.txt"},
        {"file executable setup.exe /abs/setup.exe", k::file, "executable", "setup.exe", "/abs/setup.exe"},
        {"file executable setup.exe C:\\out\\setup.exe", k::file, "executable", "setup.exe", "C:\\out\\setup.exe"},
        {"file executable setup.exe build\\setup.exe", k::file, "executable", "setup.exe", "base/build\\setup.exe"},
        {"file k \"my file.txt\" \"dir with blanks/f.txt\"", k::file, "k", "my file.txt", "base/dir with blanks/f.txt"},
        {"value parameters \"/log %source%\\\\install.txt\"", k::value, "parameters", "/log %source%\\install.txt", ""},
        {"value parameters /q", k::value, "parameters", "/q", ""},
        {"value empty \"\"", k::value, "empty", "", ""},
        {"value q \"say \\\"hi\\\"\"", k::value, "q", "say \"hi\"", ""},
        {"value c \"a\\tb\\r\\nc\\x00\\xff\"", k::value, "c", std::string("a\tb\r\nc\0\xff", 8), ""},
        {"value hash \"#not a comment\"", k::value, "hash", "#not a comment", ""},
        {"value word a#b", k::value, "word", "a#b", ""},
        {"  \tvalue   x   y   # trailing comment", k::value, "x", "y", ""},
        {"value x y\r", k::value, "x", "y", ""},
        {"value \"key with blank\" v", k::value, "key with blank", "v", ""},
        {"value back C:\\dir\\", k::value, "back", "C:\\dir\\", ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.line);
        // The base "base" has no final slash, so the expected paths show a '/' put between it and
        // the relative path.
        const manifest m = parse_manifest(stub_line + row.line + "\n", "m.txt", "base");
        ASSERT_EQ(m.records.size(), 1u);
        EXPECT_EQ(m.records[0].what, row.kind);
        EXPECT_EQ(m.records[0].key, row.key);
        EXPECT_EQ(m.records[0].name_or_value, row.name_or_value);
        EXPECT_EQ(m.records[0].path, row.path);
        EXPECT_EQ(m.records[0].line, 2u);
    }
}

// A manifest with a fault, and where and what the error says.
struct bad_manifest {
    std::string text;
    std::size_t line, column;
    std::string says;
};

TEST(ManifestParser, BadLinesNameLineAndColumn) {
    // Columns are 1-based byte positions. In "file a b" the error is at 9, just past "b", where
    // PATH would start. In "file a b c d" it is at 12, the extra word. A missing word is reported
    // just after the last word, even when blanks and a comment follow, as "value a   # ..." at
    // column 8 shows.
    const std::vector<bad_manifest> table = {
        {stub_line + "fiel a b c\n", 2, 1, "unknown record kind 'fiel'"},
        {stub_line + "file a b\n", 2, 9, "too few words; the form is: file KEY NAME PATH"},
        {stub_line + "file a b c d\n", 2, 12, "too many words"},
        {stub_line + "value a\n", 2, 8, "too few words"},
        {stub_line + "value a   # the value is missing\n", 2, 8, "too few words"},
        {stub_line + "value a b c\n", 2, 11, "too many words"},
        {stub_line + "value a \"b c\n", 2, 9, "not closed"},
        {stub_line + "value a b\"c\n", 2, 10, "a quote inside a word"},
        {stub_line + "value a \"b\"c\n", 2, 12, "followed by a blank"},
        {stub_line + "value a \"\\q\"\n", 2, 10, "unknown escape \\q"},
        {stub_line + "value a \"\\x4\"\n", 2, 10, "two hexadecimal digits"},
        {stub_line + "value a \"b\\\n", 2, 11, "backslash at the end"},
        {stub_line + "file k ../up.exe p\n", 2, 8, "not a plain file name"},
        {stub_line + "file k dir/a.exe p\n", 2, 8, "not a plain file name"},
        {stub_line + "file k CON p\n", 2, 8, "not a plain file name"},
        {stub_line + "file k \"\" p\n", 2, 8, "not a plain file name"},
        {stub_line + "file k a.exe \"\"\n", 2, 14, "the path is empty"},
        {stub_line + "\n# note\nstub other.exe\n", 4, 1, "a second stub record (the first is on line 1)"},
        {stub_line + "trailing a\ntrailing b\n", 3, 1, "a second trailing record (the first is on line 2)"},
        {stub_line + "trailing\n", 2, 9, "too few words; the form is: trailing PATH"},
        {"stub a b c d\n", 1, 12, "too many words"},
        {"# only a comment\nvalue a b\n", 3, 1, "no stub record"},
        {"\xEF\xBB\xBFstub a\n", 1, 1, "byte-order mark"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        try {
            // The manifest name is passed as given and must appear unchanged at the start of
            // what().
            parse_manifest(row.text, "dir/app.manifest", "dir");
            ADD_FAILURE() << "no error";
        } catch (const manifest_error& e) {
            EXPECT_EQ(e.line, row.line);
            EXPECT_EQ(e.column, row.column);
            EXPECT_NE(e.message.find(row.says), std::string::npos) << e.message;
            const std::string where = "dir/app.manifest:" + std::to_string(row.line) + ":" + std::to_string(row.column) + ": ";
            // rfind with position 0 matches only at the start, so this tests that what() begins
            // with the location prefix.
            EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
        }
    }
}

// Value and file records keep their file order even when the stub line sits between them. Stub and
// trailing records go to their own fields instead of into records.
TEST(ManifestParser, RecordsKeepTheManifestOrderAndStubDefaults) {
    const manifest m = parse_manifest(
        "value a 1\n"
        "file x x.exe x.bin\n"
        "stub bin/Reader.exe\n"
        "value a 2\n"
        "trailing sig.bin\n"
        "file \"\" y.txt /y.txt\n",
        "m", "/src/");
    // The base "/src/" already ends in a slash, and no second one is added.
    EXPECT_EQ(m.stub_path, "/src/bin/Reader.exe");
    EXPECT_EQ(m.stub_name, "Reader.exe");
    EXPECT_EQ(m.stub_key, "stub");
    // A one-word stub takes its name from the last path component and the key "stub".
    ASSERT_EQ(m.records.size(), 4u);
    EXPECT_EQ(m.records[0].name_or_value, "1");
    EXPECT_EQ(m.records[1].name_or_value, "x.exe");
    EXPECT_EQ(m.records[2].name_or_value, "2");
    EXPECT_EQ(m.records[3].name_or_value, "y.txt");
    ASSERT_TRUE(m.trailing_path);
    EXPECT_EQ(*m.trailing_path, "/src/sig.bin");
    const std::vector<std::string> inputs{"/src/bin/Reader.exe", "/src/x.bin", "/y.txt", "/src/sig.bin"};
    // inputs() lists the stub path, then each file path in record order, then the trailing path;
    // value records add nothing.
    EXPECT_EQ(m.inputs(), inputs);

    // An empty base leaves the relative path unchanged, and the stub's second and third words set
    // its name and key.
    const manifest named = parse_manifest("stub \"r/My Reader.bin\" Reader.exe boot\n", "m", "");
    EXPECT_EQ(named.stub_path, "r/My Reader.bin");
    EXPECT_EQ(named.stub_name, "Reader.exe");
    EXPECT_EQ(named.stub_key, "boot");
}

}  // namespace
