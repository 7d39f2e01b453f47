// The installer on a disk that fills up while it extracts: the user's
// temporary folder on a small real file system (a tmpfs that
// with_small_disk.sh mounts), filled up to a chosen free space before the
// run, and an installer with a data file of some MiB. The installer file
// itself lies on the ordinary temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "reader/archive/element_layout.h"
#include "tests/archive/small_disk.h"
#include "tests/reader/installer_fixture.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_platform.h"
#include "reader/archive/archive_writer.h"
#include "varrow/system/file.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::reader::testing;
using tarnwick::chunkpack::archive_builder;

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = 1024 * kib;
static_assert(tarnwick::reader::stream_block == 64 * kib, "the sizes below place a failure in the last block");

// The space a file takes on the disk (tmpfs counts 4 KiB pages).
std::uint64_t on_disk(std::uint64_t bytes) { return (bytes + 4095) / 4096 * 4096; }

class FullDisk : public Installer {
protected:
    fs::path disk;

    void SetUp() override {
        Installer::SetUp();
        if (HasFatalFailure()) return;
        const auto root_of_disk = small_disk::root();
        if (!root_of_disk) GTEST_SKIP() << small_disk::missing_reason;
        disk = *root_of_disk;
        temp = disk / "temp";
        fs::remove_all(temp);
        use_temp_folder(temp);
    }

    void TearDown() override {
        std::error_code ignored;
        if (!disk.empty()) {
            fs::remove(disk / "filler", ignored);
            fs::remove_all(temp, ignored);
        }
        Installer::TearDown();
    }

    // Whether `b` is the extraction box of a full disk for the file `name`
    // in a working folder in the temporary folder.
    ::testing::AssertionResult is_disk_full_box(const box& b, const std::string& name) const {
        const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
        const std::string head = "File: " + (temp / TW_PREFIX).string();
        const std::string tail = separator + name + "\rError: " +
                                 varrow::system::system_error_text(small_disk::disk_full_error);
        if (b.kind == "notice" && b.caption == "Failed to extract file!" && b.text.rfind(head, 0) == 0 &&
            b.text.size() > head.size() + tail.size() &&
            b.text.compare(b.text.size() - tail.size(), tail.size(), tail) == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << b << " is not the full-disk box for " << name;
    }
};

// The data file does not fit. The box names it with the system's text and
// no part of it stays; reading stops there, the archive still counts as
// valid (as with a file that cannot be created), so the setup program runs
// if it was extracted before, and its start fails if not.
TEST_F(FullDisk, DataFileThatDoesNotFit) {
    const std::string setup = read_file(native_path(TW_TEST_SETUP));
    const std::string report = read_file(native_path(TW_TEST_REPORT));
    const std::uint64_t programs = on_disk(setup.size()) + on_disk(report.size());
    struct row {
        const char* what;
        bool data_first;       // the data record nearest the end: written first
        std::uint64_t data_size;
        std::uint64_t free;    // bytes free when the installer starts
    };
    const row rows[] = {
        {"data file before the setup program", true, 3 * mib + 5000, 2 * mib},
        {"data file after the setup program", false, 3 * mib + 5000, programs + 2 * mib},
        // Blocks of 64 KiB: the 33rd and last one (40 KiB) is written in part.
        {"failure in the last block", false, 2 * mib + 40 * kib, programs + 2 * mib + 16 * kib},
    };
    for (const row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(log_file);
        fs::remove(boxes_file);
        archive_builder archive;
        archive.stub(read_file(native_path(TW_READER_RECORDING)), "Reader.exe", "stub");
        if (!row.data_first) archive.file("", "data.bin", std::string(row.data_size, 'd'));
        archive.file("post", report_name(), report).file("", setup_name(), setup);
        if (row.data_first) archive.file("", "data.bin", std::string(row.data_size, 'd'));
        // Named by a value read before any file, so that the setup program
        // is known even when its file is never reached.
        archive.value("parameters", "--exit=0").value("executable", setup_name()).tail();
        const std::string installer = write_installer(archive.bytes());
        ASSERT_TRUE(small_disk::leave_free(disk / "filler", row.free)) << "the disk is too small";

        EXPECT_EQ(run(installer, {}), 0u);

        const std::vector<box> boxes = read_boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(is_disk_full_box(boxes[0], "data.bin"));
        if (row.data_first) {
            EXPECT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes.back(), (box{"notice", "ShellExecuteEx failed", "Unable to spawn process"}));
            EXPECT_FALSE(fs::exists(log_file)) << "something was started";
        } else {
            EXPECT_EQ(boxes.size(), 1u);
            // The setup program saw the working folder without the data file.
            const log_lines lines = read_log();
            EXPECT_EQ(values_of(lines, "entry"), (std::vector<std::string>{report_name(), setup_name()}));
            EXPECT_EQ(values_of(lines, "report"), std::vector<std::string>{"0"});
        }
        EXPECT_TRUE(temp_entries().empty()) << "left behind: " << temp_entries().front();
    }
}

}  // namespace
