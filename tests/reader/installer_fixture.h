#pragma once
// One installation run in a folder of its own, as the end-to-end tests of the
// installer start it, with what the run left: the stand-ins' log and the
// boxes shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_folder.h"
#include "tests/support/test_platform.h"
#include "reader/archive/archive_writer.h"
#include "varrow/ui/recording.h"

namespace tarnwick::reader::testing {

namespace fs = std::filesystem;
using tarnwick::chunkpack::archive_builder;

struct box {
    std::string kind, caption, text;
    bool operator==(const box&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const box& b) {
    return out << b.kind << " [" << b.caption << "] " << varrow::ui::recording::escape(b.text);
}

// Lines "key<TAB>value" of the stand-ins' log, in order.
using log_lines = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::string> values_of(const log_lines& lines, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& [k, v] : lines)
        if (k == key) out.push_back(v);
    return out;
}

// One installation run in a folder of its own: the installer file in it,
// and in its temp/ folder, which the installer is told is the user's
// temporary folder, the working folders.
class Installer : public ::testing::Test {
protected:
    test_folder root{"installer"};
    fs::path temp = root.path() / "temp";
    fs::path config = root.path() / "config";
    fs::path log_file = root.path() / "log.txt";
    fs::path boxes_file = root.path() / "boxes.txt";
    std::map<std::string, std::optional<std::string>> saved;

    void SetUp() override {
        fs::create_directories(config);
        for (const char* name : {"TMPDIR", "TMP", "TEMP", "TW_TEST_LOG", "TW_UI_RECORD", "TW_UI_PROGRESS_RECORD",
                                 "TW_UI_PROGRESS_DELAY", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        use_temp_folder(temp);
        set_environment("TW_TEST_LOG", log_file.string());
        set_environment("TW_UI_RECORD", boxes_file.string());
        store_language_value(std::nullopt, config.string());
    }

    void TearDown() override {
        store_language_value(std::nullopt, config.string());
        for (const auto& [name, value] : saved) set_environment(name, value);
    }

    // Creates `folder` and makes it the temporary folder of the installers
    // started from now on.
    static void use_temp_folder(const fs::path& folder) {
        fs::create_directories(folder);
#if defined(_WIN32)
        set_environment("TMP", folder.string());
        set_environment("TEMP", folder.string());
#else
        set_environment("TMPDIR", folder.string());
#endif
    }

    static std::string setup_name() { return std::string("setup") + program_suffix; }
    static std::string report_name() { return std::string("post") + program_suffix; }

    // The usual installer: the recording build of the program as stub, the
    // report tool under key "post", the setup program under "executable", a
    // data file without key, and the values.
    static archive_builder standard_archive(const std::map<std::string, std::string>& values) {
        archive_builder archive;
        archive.stub(read_file(native_path(TW_READER_RECORDING)), "Reader.exe", "stub");
        archive.file("post", report_name(), read_file(native_path(TW_TEST_REPORT)));
        archive.file("executable", setup_name(), read_file(native_path(TW_TEST_SETUP)));
        archive.file("", "data.txt", "payload");
        for (const auto& [key, value] : values) archive.value(key, value);
        archive.tail();
        return archive;
    }

    std::string write_installer(const std::string& bytes, const std::string& name = "installer") {
        const fs::path path = root.path() / (name + program_suffix);
        write_file(path, bytes);
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    log_lines read_log() const {
        log_lines lines;
        std::istringstream in(read_file(log_file));
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            lines.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
        }
        return lines;
    }

    std::vector<box> read_boxes() const {
        std::vector<box> out;
        std::istringstream in(read_file(boxes_file));
        for (std::string line; std::getline(in, line);) {
            const auto first = line.find('\t');
            const auto second = line.find('\t', first + 1);
            out.push_back({line.substr(0, first),
                           varrow::ui::recording::unescape(line.substr(first + 1, second - first - 1)),
                           varrow::ui::recording::unescape(line.substr(second + 1))});
        }
        return out;
    }

    std::vector<std::string> temp_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp)) names.push_back(entry.path().filename().string());
        return names;
    }
};

}  // namespace tarnwick::reader::testing
