// chunkpack's manifest parser on any text: manifests come from other teams'
// repositories. A parse ends in a manifest or in a manifest_error that points
// into the text; nothing else may escape, and a manifest holds only what the
// text said.
//
// Input: the manifest text itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reader/archive/file_name_safety.h"
#include "tools/chunkpack/manifest.h"

using namespace tarnwick::chunkpack;

namespace {

// The lines as the parser counts them: split at '\n', a final '\r' dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::string_view line = tarnwick::fuzz::take_line(text);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = tarnwick::fuzz::as_text(data, size);
    const std::vector<std::string_view> lines = lines_of(text);

    manifest plain, based;
    try {
        plain = parse_manifest(text, "in.manifest", "");
    } catch (const manifest_error& e) {
        // The place lies in the text (a missing stub is reported on the line
        // behind the last), and what() says it in the documented form.
        TW_FUZZ_CHECK(e.line >= 1 && e.line <= lines.size() + 1);
        TW_FUZZ_CHECK(e.column >= 1);
        if (e.line <= lines.size()) TW_FUZZ_CHECK(e.column <= lines[e.line - 1].size() + 1);
        if (e.line == lines.size() + 1) TW_FUZZ_CHECK(e.column == 1);
        TW_FUZZ_CHECK(!e.message.empty());
        // (what() is a C string: a message that quotes a zero byte of the
        // text ends there.)
        const std::string expected =
            "in.manifest:" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
        TW_FUZZ_CHECK(std::string(e.what()) == expected.substr(0, expected.find('\0')));
        // A base folder changes no verdict.
        try {
            (void)parse_manifest(text, "in.manifest", "base");
            TW_FUZZ_CHECK(!"the manifest parses with a base folder");
        } catch (const manifest_error& again) {
            TW_FUZZ_CHECK(again.line == e.line && again.column == e.column && again.message == e.message);
        }
        return 0;
    }
    based = parse_manifest(text, "in.manifest", "base");

    TW_FUZZ_CHECK(!plain.stub_path.empty());
    std::size_t files = 0, previous_line = 0;
    for (const manifest_record& r : plain.records) {
        TW_FUZZ_CHECK(r.line > previous_line && r.line <= lines.size());
        previous_line = r.line;
        if (r.what == manifest_record::kind::file) {
            ++files;
            TW_FUZZ_CHECK(!r.path.empty());
            TW_FUZZ_CHECK(tarnwick::reader::is_plain_file_name(r.name_or_value));
        } else {
            TW_FUZZ_CHECK(r.path.empty());
        }
    }
    TW_FUZZ_CHECK(plain.inputs().size() == 1 + files + (plain.trailing_path ? 1 : 0));

    // The base folder goes in front of every relative path and nowhere else.
    auto resolved = [](const std::string& path) { return is_absolute_path(path) ? path : "base/" + path; };
    TW_FUZZ_CHECK(based.records.size() == plain.records.size());
    TW_FUZZ_CHECK(based.stub_path == resolved(plain.stub_path));
    TW_FUZZ_CHECK(based.stub_name == plain.stub_name && based.stub_key == plain.stub_key);
    for (std::size_t i = 0; i < plain.records.size(); ++i) {
        const manifest_record& a = plain.records[i];
        const manifest_record& b = based.records[i];
        TW_FUZZ_CHECK(a.what == b.what && a.key == b.key && a.name_or_value == b.name_or_value && a.line == b.line);
        if (a.what == manifest_record::kind::file) TW_FUZZ_CHECK(b.path == resolved(a.path));
    }
    TW_FUZZ_CHECK(based.trailing_path.has_value() == plain.trailing_path.has_value());
    if (plain.trailing_path) TW_FUZZ_CHECK(*based.trailing_path == resolved(*plain.trailing_path));
    return 0;
}
