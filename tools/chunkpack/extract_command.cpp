// chunkpack extract: the installer's files and variables, written as the
// installer would write them, without running anything.
#include <cstdio>
#include <string>
#include <vector>

#include "reader/archive/element_layout.h"
#include "reader/archive/file_name_safety.h"
#include "reader/state/installer_variables.h"
#include "tools/chunkpack/archive_walk.h"
#include "tools/chunkpack/commands.h"
#include "tools/chunkpack/report.h"
#include "tools/chunkpack/verdict.h"
#include "varrow/system/file.h"

namespace tarnwick::chunkpack {

namespace sys = varrow::system;

namespace {

// Files written so far; unless released, they are removed again, so that a
// failed extraction leaves nothing of its own behind.
class written_files {
public:
    ~written_files() {
        for (const auto& path : paths_) (void)sys::remove_file(path);
    }
    void add(const std::string& path) { paths_.push_back(path); }
    void release() { paths_.clear(); }

private:
    std::vector<std::string> paths_;
};

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error("cannot " + what + " '" + path + "': " + sys::system_error_text(sys::last_error()));
}

// Copies an element's data in blocks; stops at the first failure and names
// the file and the cause.
void copy_contents(sys::file& archive, const std::string& archive_path, const element_info& contents,
                   sys::file& out, const std::string& target, std::vector<char>& buffer) {
    if (!archive.seek_to(contents.offset)) fail("read", archive_path);
    buffer.resize(reader::stream_block);
    for (std::uint32_t left = contents.length; left > 0;) {
        const std::uint32_t n = left < reader::stream_block ? left : reader::stream_block;
        if (!archive.read_exact(buffer.data(), n)) fail("read", archive_path);
        if (!out.write(buffer.data(), n)) fail("write", target);
        left -= n;
    }
}

}  // namespace

int run_extract(const std::vector<std::string>& args) {
    if (args.size() != 2) throw usage_error("extract needs an INSTALLER and a DIR");
    const archive_walk in = walk_archive(args[0]);
    const verdict v = judge(in);
    if (!v.valid) throw std::runtime_error(args[0] + ": " + v.problem + "; nothing extracted");
    print_warnings(args[0], v.warnings);
    std::string dir = args[1];
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';

    // Same order as the installer: the record nearest the end first; the
    // first value a name gets is kept. Only the records the installer reads.
    reader::variable_store variables;
    sys::file archive = sys::file::open_for_reading(args[0]);
    if (!archive.is_open()) fail("open", args[0]);
    std::vector<char> buffer;
    written_files written;
    std::vector<std::string> report;
    for (std::size_t n = 0; n < v.records_read; ++n) {
        const auto& e = in.records[n].elements;
        const std::string& kind = in.records[n].kind;
        if (kind == "value") {
            variables.insert_first(e[1].data, e[2].data);
        } else if (kind == "file") {
            const std::string& name = e[2].data;
            if (!e[1].data.empty()) variables.insert_first(e[1].data, name);
            if (!reader::is_plain_file_name(name))
                throw std::runtime_error("file name " + quoted(name) +
                                         " is not a plain file name; the installer refuses it; nothing extracted");
            const std::string target = dir + name;
            sys::file out = sys::file::create_always(target, sys::file::mode::executable);
            if (!out.is_open()) fail("create", target);
            written.add(target);
            copy_contents(archive, args[0], e[3], out, target, buffer);
            // Names are byte texts from the archive: escaped as list shows
            // them, so that no byte of theirs reaches the terminal raw.
            report.push_back("wrote " + quoted(target) + " (" + std::to_string(e[3].length) + " bytes)");
        }
    }
    written.release();
    for (const auto& line : report) std::printf("%s\n", line.c_str());
    for (const auto& [name, value] : variables.entries())
        std::printf("%s=%s\n", quoted(name).c_str(), quoted(value).c_str());
    return 0;
}

}  // namespace tarnwick::chunkpack
