// chunkpack create: an installer from command-line records or a manifest.
#include <cstdint>
#include <string>
#include <vector>

#include "reader/archive/element_layout.h"
#include "reader/archive/file_name_safety.h"
#include "reader/archive/archive_writer.h"
#include "tools/chunkpack/commands.h"
#include "tools/chunkpack/launch_plan.h"
#include "tools/chunkpack/manifest.h"
#include "tools/chunkpack/report.h"
#include "tools/chunkpack/staged_output.h"
#include "varrow/system/file.h"

namespace tarnwick::chunkpack {

namespace sys = varrow::system;

std::string read_whole_file(const std::string& path) {
    sys::file in = sys::file::open_for_reading(path);
    if (!in.is_open())
        throw std::runtime_error("cannot open '" + path + "': " + sys::system_error_text(sys::last_error()));
    const std::uint64_t size = in.size();
    // A size of UINT64_MAX is taken as the size query failing, so last_error still holds its cause
    // for the message.
    if (size == UINT64_MAX)
        throw std::runtime_error("cannot get the size of '" + path + "': " + sys::system_error_text(sys::last_error()));
    // Checked before the buffer is allocated, so an oversized file costs no memory and fails with
    // a message naming it.
    if (size > reader::max_element_length) throw std::runtime_error("'" + path + "' is too large for an archive element");
    std::string data(static_cast<std::size_t>(size), '\0');
    // An empty file skips the read and yields an empty string; otherwise every byte must arrive or
    // the call raises.
    if (size > 0 && !in.read_exact(data.data(), static_cast<std::uint32_t>(size)))
        throw std::runtime_error("cannot read '" + path + "': " + sys::system_error_text(sys::last_error()));
    return data;
}

namespace {

// A dependency file for make and Ninja: the output depends on the manifest
// and every file it names. Blanks, '#' and '$' are escaped as make reads them.
std::string dependency_text(const std::string& output, const std::vector<std::string>& inputs) {
    auto escape = [](const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#') out += '\\';
            if (c == '$') out += '$';
            out += c;
        }
        return out;
    };
    std::string text = escape(output) + ":";
    // Each input goes on its own continuation line; with no inputs the rule is just the escaped
    // output, a colon and a newline.
    for (const auto& in : inputs) text += " \\\n  " + escape(in);
    return text + "\n";
}

// The variables in the order the installer receives them: the record
// nearest the end of the file first.
std::vector<archive_variable> variables_of(const manifest& m) {
    std::vector<archive_variable> out;
    for (auto r = m.records.rbegin(); r != m.records.rend(); ++r) {
        // A value record always counts; a file record counts only when it has a key, and then that
        // key gets the file's name as its value, as extraction does.
        if (r->what == manifest_record::kind::value || !r->key.empty()) out.emplace_back(r->key, r->name_or_value);
    }
    return out;
}

// An input file's bytes; a failure names the manifest's line and column
// where the path stands, when it comes from a manifest.
std::string read_input(const std::string& path, const std::string& manifest_path, const manifest_place& place) {
    try {
        return read_whole_file(path);
    } catch (const std::runtime_error& e) {
        // Only runtime_error is rewritten; with no manifest, or a place whose line is 0, the
        // original error passes on unchanged.
        if (manifest_path.empty() || place.line == 0) throw;
        throw std::runtime_error(manifest_path + ":" + std::to_string(place.line) + ":" +
                                 std::to_string(place.column) + ": " + e.what());
    }
}

}  // namespace

int run_create(const std::vector<std::string>& args) {
    if (args.empty()) throw usage_error("create needs an OUTPUT file");
    const std::string output = args[0];
    manifest m;
    m.stub_key = "stub";
    // have_options marks everything a manifest also describes, so the two sources cannot be mixed;
    // --no-setup-program and --depfile are accepted with either.
    bool have_stub_name = false, have_options = false;
    std::string manifest_path, base_folder, depfile;
    bool have_base = false;
    bool no_setup_program = false;
    // need checks that count arguments follow the option at i; for example, with args {out,
    // --value, k} and i = 1, 1 + 2 >= 3 raises the usage error.
    auto need = [&](std::size_t i, std::size_t count, const std::string& option) {
        if (i + count >= args.size())
            throw usage_error(option + " needs " + std::to_string(count) + " argument" + (count > 1 ? "s" : ""));
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--manifest") {
            need(i, 1, a);
            manifest_path = args[++i];
        } else if (a == "--base-folder") {
            need(i, 1, a);
            base_folder = args[++i];
            have_base = true;
        } else if (a == "--depfile") {
            need(i, 1, a);
            depfile = args[++i];
        } else if (a == "--stub") {
            need(i, 1, a);
            m.stub_path = args[++i];
            have_options = true;
        } else if (a == "--stub-name") {
            need(i, 1, a);
            m.stub_name = args[++i];
            have_stub_name = have_options = true;
        } else if (a == "--stub-key") {
            need(i, 1, a);
            m.stub_key = args[++i];
            have_options = true;
        } else if (a == "--value") {
            need(i, 2, a);
            m.records.push_back({manifest_record::kind::value, args[i + 1], args[i + 2], {}, 0, {}});
            i += 2;
            have_options = true;
        } else if (a == "--file") {
            need(i, 3, a);
            // The name is tested here with the same check extraction uses, so an archive the
            // installer would refuse is never built.
            if (!reader::is_plain_file_name(args[i + 2]))
                throw usage_error("--file name " + quoted(args[i + 2]) +
                                  " is not a plain file name (no folders, '..' or drive); the installer would refuse it");
            m.records.push_back({manifest_record::kind::file, args[i + 1], args[i + 2], args[i + 3], 0, {}});
            i += 3;
            have_options = true;
        } else if (a == "--no-setup-program") {
            no_setup_program = true;
        } else if (a == "--trailing") {
            need(i, 1, a);
            m.trailing_path = args[++i];
            have_options = true;
        } else {
            throw usage_error("unknown argument for create: " + quoted(a));
        }
    }
    if (!manifest_path.empty()) {
        if (have_options)
            throw usage_error("--manifest describes the whole installer; it cannot be combined with --stub, "
                              "--stub-name, --stub-key, --value, --file or --trailing");
        // The parsed manifest replaces m wholesale; its relative paths resolve against
        // --base-folder when given, else against the manifest's own folder.
        m = parse_manifest(read_whole_file(manifest_path), manifest_path,
                           have_base ? base_folder : folder_of(manifest_path));
    } else {
        if (have_base) throw usage_error("--base-folder is for paths in a manifest; give --manifest");
        if (m.stub_path.empty()) throw usage_error("create needs --stub PATH or --manifest FILE");
        // Without --stub-name the stub's name is the base name of its path.
        if (!have_stub_name) m.stub_name = base_name(m.stub_path);
    }

    // Everything is read and built in memory before the output is touched;
    // the output appears whole or not at all.
    archive_builder builder;
    builder.stub(read_input(m.stub_path, manifest_path, m.stub_place), m.stub_name, m.stub_key);
    // Records are added in manifest order, so the last one ends up nearest the tail; variables_of
    // reverses the list to match the installer's reading order.
    for (const auto& r : m.records) {
        if (r.what == manifest_record::kind::file)
            builder.file(r.key, r.name_or_value, read_input(r.path, manifest_path, r.path_place));
        else
            builder.value(r.key, r.name_or_value);
    }
    builder.tail();
    // Trailing bytes are appended raw after the tail element, outside any record.
    if (m.trailing_path) builder.raw(read_input(*m.trailing_path, manifest_path, m.trailing_place));

    // An installer that starts nothing is refused unless that is meant; the
    // other findings are warnings. Nothing has been written yet.
    const std::string described_by = manifest_path.empty() ? output : manifest_path;
    // plan_launch expands the variables the way the installer does, so a missing executable, or
    // one that expands to nothing, is found here.
    const launch_plan plan = plan_launch(variables_of(m));
    // Refusing raises before write_file_whole runs, so a refused installer leaves no output file
    // behind.
    if (!plan.no_setup_program.empty() && !no_setup_program)
        throw std::runtime_error(described_by + ": " + plan.no_setup_program +
                                 "; give --no-setup-program if the installer is meant to start nothing");
    // A program for others to download and run: its mode follows the umask,
    // as a linker's output does (0755 with the usual 022).
    write_file_whole(output, builder.bytes(), sys::file::mode::program);
    // Warnings are printed only after the output has been written successfully.
    print_warnings(described_by, plan.findings);

    // The depfile is written after the output and lists the manifest first, then every path that
    // m.inputs() gives.
    if (!depfile.empty()) {
        std::vector<std::string> inputs;
        if (!manifest_path.empty()) inputs.push_back(manifest_path);
        for (auto& p : m.inputs()) inputs.push_back(std::move(p));
        write_file_whole(depfile, dependency_text(output, inputs), sys::file::mode::normal);
    }
    return 0;
}

}  // namespace tarnwick::chunkpack
