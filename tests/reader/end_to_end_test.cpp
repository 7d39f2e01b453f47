// The installer from start to end: a real installer file is packed from the
// built program, the stand-in setup program and report tool, and started in
// a temporary folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reader/installer_fixture.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_platform.h"
#include "reader/archive/archive_writer.h"
#include "varrow/real_mutex.h"
#include "varrow/system/folders.h"
#include "varrow/ui/recording.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::reader::testing;
using tarnwick::chunkpack::archive_builder;

const std::string invalid_archive_message =
    "We are sorry, but your installation / update did not complete due to unexpected download errors.\r\n"
    "Please download the whole " TW_PRODUCT_NAME " program from " TW_WEBSITE;

const std::string already_running_message =
    "Another installation is already running or in the process of starting up.\n"
    "Please wait until the other installation has completed before trying again.";

struct run_case {
    const char* label;
    const char* exit_code;                  // value of the archive's "code"
    std::optional<std::string> language;    // stored language value
    const char* extra_parameters;           // put in front of the parameters
    const char* report_argument;            // what the report tool must get
    std::vector<std::string> leading_arguments;  // before --exit=...
};

TEST_F(Installer, RunsSetupAndReportToolThenRemovesTheWorkingFolder) {
#if defined(_WIN32)
    const std::string nul(1, '\0');
    const std::string german = "DE" + nul;
    const run_case cases[] = {
        {"success", "0", std::nullopt, "", "0", {}},
        {"failure", "1603", std::nullopt, "", "1603", {}},
        {"2^31 + 5", "0x80000005", std::nullopt, "", "-2147483643", {}},
        {"language", "1603", german, "", "1603", {"/L1031"}},
        {"language given", "0", german, "/L1036 ", "0", {"/L1036"}},
    };
#else
    const run_case cases[] = {
        {"success", "0", std::nullopt, "", "0", {}},
        {"failure", "255", std::nullopt, "", "255", {}},
        {"language", "255", "DE\n", "", "255", {"/L1031"}},
        {"language given", "0", "DE\n", "/L1036 ", "0", {"/L1036"}},
    };
#endif
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(log_file);
        fs::remove(boxes_file);
        store_language_value(c.language, config.string());
        const std::string installer = write_installer(
            standard_archive({{"code", c.exit_code},
                              {"parameters", std::string(c.extra_parameters) + "--exit=%code% \"%source%\" %commandline%"},
                              // The archive cannot change what the installer sets itself.
                              {"source", "planted"},
                              {"commandline", "planted"}})
                .bytes());

        EXPECT_EQ(run(installer, {"alpha", "two words"}), 0u);

        const log_lines lines = read_log();
        ASSERT_EQ(values_of(lines, "setup").size(), 1u);
        const std::vector<std::string> cwd = values_of(lines, "cwd");
        ASSERT_EQ(cwd.size(), 2u);
        // The working folder: a new TW folder in the temporary folder; the
        // setup program and the report tool both run in it.
        EXPECT_EQ(fs::path(cwd[0]).parent_path(), temp);
        EXPECT_EQ(fs::path(cwd[0]).filename().string().substr(0, 2), TW_PREFIX);
        EXPECT_EQ(cwd[1], cwd[0]);

        std::vector<std::string> expected = c.leading_arguments;
        expected.push_back(std::string("--exit=") + c.exit_code);
        expected.push_back(cwd[0]);  // %source%: the folder without final separator
        expected.push_back("alpha");
        expected.push_back("two words");
        EXPECT_EQ(values_of(lines, "arg"), expected);
        EXPECT_EQ(values_of(lines, "entry"),
                  (std::vector<std::string>{"data.txt", report_name(), setup_name()}));

        EXPECT_EQ(values_of(lines, "report"), std::vector<std::string>{c.report_argument});
        EXPECT_EQ(values_of(lines, "install.txt"), std::vector<std::string>{"Test setup log"});
        EXPECT_TRUE(temp_entries().empty()) << "left behind: " << temp_entries().front();
        EXPECT_EQ(read_boxes(), std::vector<box>{});
    }
}

#if !defined(_WIN32)
// A setup program ended by a signal reports 128 + the signal number.
TEST_F(Installer, SetupKilledBySignal) {
    const std::string installer =
        write_installer(standard_archive({{"parameters", "--signal=9"}}).bytes());
    EXPECT_EQ(run(installer, {}), 0u);
    EXPECT_EQ(values_of(read_log(), "report"), std::vector<std::string>{"137"});
    EXPECT_TRUE(temp_entries().empty());
}
#endif

// Without a "post" variable the run ends silently after the setup program;
// a setup program that cannot be started is reported and nothing else runs.
TEST_F(Installer, MissingReportToolAndMissingSetup) {
    archive_builder no_report;
    no_report.stub(read_file(native_path(TW_READER_RECORDING)), "Reader.exe", "stub")
        .file("executable", setup_name(), read_file(native_path(TW_TEST_SETUP)))
        .value("parameters", "--exit=3")
        .tail();
    EXPECT_EQ(run(write_installer(no_report.bytes(), "no-report"), {}), 0u);
    EXPECT_EQ(values_of(read_log(), "setup").size(), 1u);
    EXPECT_TRUE(values_of(read_log(), "report").empty());
    EXPECT_EQ(read_boxes(), std::vector<box>{});

    fs::remove(log_file);
    archive_builder no_setup;
    no_setup.stub(read_file(native_path(TW_READER_RECORDING)), "Reader.exe", "stub")
        .file("post", report_name(), read_file(native_path(TW_TEST_REPORT)))
        .value("executable", "not-there")
        .tail();
    EXPECT_EQ(run(write_installer(no_setup.bytes(), "no-setup"), {}), 0u);
    EXPECT_FALSE(fs::exists(log_file)) << "something was started";
    EXPECT_EQ(read_boxes(), (std::vector<box>{{"notice", "ShellExecuteEx failed", "Unable to spawn process"}}));
    EXPECT_TRUE(temp_entries().empty());
}

// An archive whose executable expands to nothing names no setup program:
// the box of a start that fails, nothing started (not the report tool
// either), the working folder removed. Joined to the working folder, the
// empty name would name the folder itself, which Windows' shell opens in
// Explorer while the installer waits for it.
TEST_F(Installer, NoSetupProgramNamed) {
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> values;
        const char* setup_key;  // key of the setup program's file record
    } cases[] = {
        {"no executable at all", {}, ""},
        {"a typo in the key", {}, "executabel"},
        {"an empty value", {{"executable", ""}}, ""},
        {"a reference to an empty value", {{"executable", "%nothing%"}, {"nothing", ""}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(log_file);
        fs::remove(boxes_file);
        archive_builder archive;
        archive.stub(read_file(native_path(TW_READER_RECORDING)), "Reader.exe", "stub")
            .file("post", report_name(), read_file(native_path(TW_TEST_REPORT)))
            .file(c.setup_key, setup_name(), read_file(native_path(TW_TEST_SETUP)))
            .value("parameters", "--exit=3");
        for (const auto& [key, value] : c.values) archive.value(key, value);
        archive.tail();
        EXPECT_EQ(run(write_installer(archive.bytes(), "unnamed-setup"), {}), 0u);
        EXPECT_EQ(read_boxes(), (std::vector<box>{{"notice", "ShellExecuteEx failed", "Unable to spawn process"}}));
        EXPECT_FALSE(fs::exists(log_file)) << "something was started";
        EXPECT_TRUE(temp_entries().empty()) << "left behind: " << temp_entries().front();
    }
}

// The report tool's name goes through expand: a chain of 65 values, each
// naming the next, still finds it; a name beyond the expansion bound starts
// nothing and says nothing, and the working folder is removed all the same.
TEST_F(Installer, ReportToolNameThroughExpand) {
    std::map<std::string, std::string> chain = {{"parameters", "--exit=3"}, {"post", "%c0%"}};
    for (int i = 0; i < 65; ++i) chain["c" + std::to_string(i)] = "%c" + std::to_string(i + 1) + "%";
    chain["c65"] = report_name();
    const std::map<std::string, std::string> too_long = {
        {"parameters", "--exit=3"}, {"post", "%big%%big%"}, {"big", std::string(600 * 1024, 'b')}};
    const struct {
        const char* label;
        const std::map<std::string, std::string>& values;
        std::vector<std::string> report;
    } cases[] = {
        {"65 levels", chain, {"3"}},
        {"beyond the bound", too_long, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(log_file);
        fs::remove(boxes_file);
        EXPECT_EQ(run(write_installer(standard_archive(c.values).bytes()), {}), 0u);
        EXPECT_EQ(values_of(read_log(), "setup").size(), 1u);
        EXPECT_EQ(values_of(read_log(), "report"), c.report);
        EXPECT_EQ(read_boxes(), std::vector<box>{});
        EXPECT_TRUE(temp_entries().empty()) << "left behind: " << temp_entries().front();
    }
}

TEST_F(Installer, SecondInstallerWhileTheFirstRuns) {
    const fs::path started = root.path() / "started";
    const fs::path release = root.path() / "release";
    const std::string first = write_installer(
        standard_archive({{"parameters", "--started=\"" + started.string() + "\" --wait-for=\"" +
                                             release.string() + "\""}})
            .bytes(),
        "first");
    program running(first, {});
    for (int i = 0; i < 6000 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(started)) << "the first installation did not start its setup program";
    ASSERT_EQ(temp_entries().size(), 1u);

    // The second one, with a temporary folder of its own, creates nothing.
    const fs::path second_temp = root.path() / "temp2";
    use_temp_folder(second_temp);
    const std::string second = write_installer(standard_archive({}).bytes(), "second");
    EXPECT_EQ(run(second, {}), 1u);
    EXPECT_EQ(read_boxes(), (std::vector<box>{{"notice", "Already Running", already_running_message}}));
    EXPECT_TRUE(fs::is_empty(second_temp));
    EXPECT_EQ(values_of(read_log(), "setup").size(), 1u);

    write_file(release, "go");
    EXPECT_EQ(running.wait(), 0u);
    EXPECT_TRUE(temp_entries().empty());
    EXPECT_EQ(values_of(read_log(), "report"), std::vector<std::string>{"0"});
}

// An installer whose lock holder was killed without releasing it runs.
TEST_F(Installer, AbandonedLockIsTaken) {
    const fs::path marker = root.path() / "marker";
    program holder(native_path(TW_LOCK_HOLDER), {TW_TEST_LOCK_NAME, marker.string()});
    for (int i = 0; i < 3000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(read_file(marker), "taken\n");
    const std::string installer = write_installer(standard_archive({{"parameters", "--exit=1"}}).bytes());
    EXPECT_EQ(run(installer, {}), 1u) << "the lock was not held";
    EXPECT_EQ(read_boxes().size(), 1u);
    fs::remove(boxes_file);
    holder.kill();
    EXPECT_EQ(run(installer, {}), 0u);
    EXPECT_EQ(values_of(read_log(), "report"), std::vector<std::string>{"1"});
    EXPECT_EQ(read_boxes(), std::vector<box>{});
}

// A digest mismatch: the invalid-archive box twice, nothing started, the
// working folder removed, status 0.
TEST_F(Installer, CorruptedByteShowsInvalidArchiveTwice) {
    archive_builder archive = standard_archive({{"parameters", "--exit=1603"}});
    std::string bytes = archive.bytes();
    // A byte inside the data file's contents, "payload".
    const auto at = bytes.rfind("payload");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] ^= 0x20;
    EXPECT_EQ(run(write_installer(bytes), {}), 0u);
    const box invalid{"notice", "Invalid Archive!", invalid_archive_message};
    EXPECT_EQ(read_boxes(), (std::vector<box>{invalid, invalid}));
    EXPECT_FALSE(fs::exists(log_file)) << "something was started";
    EXPECT_TRUE(temp_entries().empty());
}

// A run slow enough to show the extraction's progress (here every run: the
// recording build is told to show it at once): it is gone before any box
// and before the setup program starts, and the boxes are those of any run.
// Progress, boxes and the stand-ins' lines go to one file, in their order.
TEST_F(Installer, ExtractionProgressIsGoneBeforeBoxesAndSetup) {
    set_environment("TW_UI_PROGRESS_DELAY", "0");
    set_environment("TW_UI_PROGRESS_RECORD", log_file.string());
    set_environment("TW_UI_RECORD", log_file.string());
    const std::string big(3 << 16 | 123, 'x');  // several blocks
    const struct {
        const char* label;
        bool damaged;
        std::vector<std::string> first_lines;
    } cases[] = {
        {"intact", false, {"progress-shown", "progress-closed", "setup"}},
        {"damaged", true, {"progress-shown", "progress-closed", "notice", "notice"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(log_file);
        archive_builder archive;
        archive.stub(read_file(native_path(TW_READER_RECORDING)), "Reader.exe", "stub")
            .file("post", report_name(), read_file(native_path(TW_TEST_REPORT)))
            .file("executable", setup_name(), read_file(native_path(TW_TEST_SETUP)))
            .file("", "big.bin", big)
            .value("parameters", "--exit=0")
            .tail();
        std::string bytes = archive.bytes();
        if (c.damaged) bytes[bytes.rfind(big) + 70000] ^= 1;
        const std::string installer = write_installer(bytes);
        EXPECT_EQ(run(installer, {}), 0u);

        const log_lines lines = read_log();
        ASSERT_GE(lines.size(), c.first_lines.size());
        std::vector<std::string> keys;
        for (const auto& [key, value] : lines) keys.push_back(key);
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + c.first_lines.size()), c.first_lines);
        EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return k.starts_with("progress"); }),
                  2);
        const std::string title = varrow::ui::recording::escape(TW_PRODUCT_NAME) +
                                  "\tChecking and unpacking the installation files...\t";
        ASSERT_EQ(lines[1].second.rfind(title, 0), 0u) << lines[1].second;
        // Done and total: the bytes read, at least the big file's, of the
        // installer's size.
        std::istringstream counts(lines[1].second.substr(title.size()));
        std::uint64_t done = 0, total = 0;
        counts >> done >> total;
        EXPECT_EQ(total, bytes.size());
        if (!c.damaged) {
            EXPECT_GE(done, big.size());
        }
        EXPECT_LE(done, total);
        if (c.damaged) {
            const std::string invalid = "Invalid Archive!\t" + varrow::ui::recording::escape(invalid_archive_message);
            EXPECT_EQ(lines[2].second, invalid);
            EXPECT_EQ(lines[3].second, invalid);
        }
    }
}

// The bare program without any archive: nothing is started, the working
// folder goes, status 0. If its own image holds no marker text the reader
// first says "Failed to initialize archive!"; a marker text inside the image
// is taken for a tail element whose length and digest then fail.
TEST_F(Installer, NoArchiveAtAll) {
    const std::string image = read_file(native_path(TW_READER_RECORDING));
    const std::string installer = write_installer(image, "bare");
    EXPECT_EQ(run(installer, {}), 0u);
    const std::vector<box> boxes = read_boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), (box{"notice", "Invalid Archive!", invalid_archive_message}));
    if (image.find("chunked-installer-tail") == std::string::npos) {
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].caption, "Failed to initialize archive!");
        EXPECT_EQ(boxes[0].text.substr(0, 6 + fs::path(installer).string().size()), "File: " + installer);
    }
    EXPECT_FALSE(fs::exists(log_file));
    EXPECT_TRUE(temp_entries().empty());
}

#if !defined(_WIN32)
// An error of the lock reaches the top: "Unhandled Exception" with the
// error's what() as caption, nothing created, status 0. A link planted
// under the lock file's name is refused (ELOOP, 0x28).
TEST_F(Installer, LockErrorIsShownAsUnhandledException) {
    const std::string folder = fs::is_directory("/var/tmp") ? "/var/tmp/" : "/tmp/";
    const std::string lock_file = folder + "Global%5C" TW_TEST_LOCK_NAME ".lock";
    // No installation runs now (these tests never run at the same time), so
    // the lock file may be replaced for this test.
    fs::remove(lock_file);
    fs::create_symlink(root.path() / "elsewhere", lock_file);
    const std::string installer = write_installer(standard_archive({{"parameters", "--exit=1"}}).bytes());
    const std::uint32_t status = run(installer, {});
    fs::remove(lock_file);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(read_boxes(),
              (std::vector<box>{{"notice", "[OpenMutex returned 0x00000028]", "Unhandled Exception"}}));
    EXPECT_FALSE(fs::exists(log_file));
    EXPECT_TRUE(temp_entries().empty());
    EXPECT_FALSE(fs::exists(root.path() / "elsewhere"));
}
#endif

// A TW folder that is already there is never used: the next number is.
TEST_F(Installer, ExistingWorkingFolderIsNotReused) {
    // Plant the folders of the next seconds, with a file in each.
    const auto now = static_cast<long long>(std::time(nullptr));
    std::vector<fs::path> planted;
    for (long long s = now; s < now + 30; ++s) {
        planted.push_back(temp / (TW_PREFIX + std::to_string(s)));
        fs::create_directories(planted.back());
        write_file(planted.back() / "planted.txt", "planted");
    }
    const std::string installer = write_installer(standard_archive({{"parameters", "--exit=0"}}).bytes());
    EXPECT_EQ(run(installer, {}), 0u);
    const std::vector<std::string> cwd = values_of(read_log(), "cwd");
    ASSERT_FALSE(cwd.empty());
    for (const auto& p : planted) {
        EXPECT_NE(fs::path(cwd[0]), p);
        EXPECT_EQ(read_file(p / "planted.txt"), "planted");
    }
    EXPECT_EQ(temp_entries().size(), planted.size());
    EXPECT_EQ(values_of(read_log(), "entry"), (std::vector<std::string>{"data.txt", report_name(), setup_name()}));
#if !defined(_WIN32)
    // Only its owner may enter the folder that the installer made.
    EXPECT_EQ(values_of(read_log(), "mode"), std::vector<std::string>{"700"});
#endif
}

}  // namespace
