// Extraction onto a disk that fills up: a real small file system (a tmpfs
// that with_small_disk.sh mounts) with the working folder on it, filled up
// to a chosen free space before each run. The installer file itself lies on
// the ordinary temporary folder.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "reader/archive/element_layout.h"
#include "reader/extraction/messages.h"
#include "reader/extraction/read_archive.h"
#include "reader/state/process_state.h"
#include "small_disk.h"
#include "reader/archive/archive_writer.h"
#include "varrow/system/file.h"
#include "varrow/ui/recording.h"

namespace varrow::ui::recording {
// Boxes print as their caption and text in failure messages.
void PrintTo(const box& b, std::ostream* out) { *out << "[" << b.caption << "] " << escape(b.text); }
}  // namespace varrow::ui::recording

namespace {

using namespace archive_test;
namespace r = tarnwick::reader;
using tarnwick::reader::archive_builder;
using varrow::ui::recording::box;

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = 1024 * kib;
static_assert(r::stream_block == 64 * kib, "the sizes below place failures in given blocks of 64 KiB");

const std::string stub_image = noise(3000, 1);
const std::string setup_bytes = noise(64 * kib, 3);

class FullDisk : public temp_folder_test {
protected:
    void SetUp() override {
        temp_folder_test::SetUp();
        const auto disk = small_disk::root();
        if (!disk) GTEST_SKIP() << small_disk::missing_reason;
        disk_ = *disk;
        fs::remove_all(disk_ / "work");
        fs::create_directories(disk_ / "work");
        r::working_folder = (disk_ / "work").string() + static_cast<char>(fs::path::preferred_separator);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!disk_.empty()) {
            fs::remove_all(disk_ / "work", ignored);
            fs::remove(disk_ / "filler", ignored);
        }
        temp_folder_test::TearDown();
    }

    // Reads the archive with `free` bytes left on the disk.
    void run(const std::string& bytes, std::uint64_t free) {
        const std::string installer = (root_ / "installer.exe").string();
        write_file(installer, bytes);
        ASSERT_TRUE(small_disk::leave_free(disk_ / "filler", free)) << "the disk is too small";
        r::read_archive(installer);
    }

    // The names in the working folder and their contents.
    std::map<std::string, std::string> extracted() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(disk_ / "work"))
            files[entry.path().filename().string()] = read_file(entry.path());
        return files;
    }

    static box disk_full_box(const std::string& name) {
        return box{false,
                   "File: " + r::working_folder + name + "\rError: " +
                       varrow::system::system_error_text(small_disk::disk_full_error),
                   "Failed to extract file!"};
    }

    static std::string var(const std::string& name) {
        const std::string* v = r::installer_variables.find_value(name);
        return v ? *v : "<absent>";
    }

    fs::path disk_;
};

// A full disk in the middle of a record stops the reading exactly as a file
// that cannot be created does: the box with the system's text, the partial
// file gone, nothing after it read, the archive still valid.
TEST_F(FullDisk, FailedWriteRemovesThePartialFileAndStops) {
    struct row {
        const char* what;
        std::uint64_t data_size;
        bool data_first;               // the data file nearer the end, so written first
        std::uint64_t free;            // bytes free when reading starts
        const char* failing;           // the file whose write fails
        std::set<std::string> whole;   // the files written before it
    };
    const row rows[] = {
        // Blocks of 64 KiB: the 33rd of 49 fails, partly written, while the
        // digest is still read to the end of the file.
        {"data file larger than the disk, before the setup program", 3 * mib + 5000, true, 2 * mib, "data.bin", {}},
        {"data file larger than the disk, after the setup program", 3 * mib + 5000, false, 2 * mib, "data.bin",
         {"setup.exe"}},
        // The data file fills the disk exactly; the setup program's first
        // write fails.
        {"setup program after the disk is full", 2 * mib, true, 2 * mib, "setup.exe", {"data.bin"}},
        // The last block (40 KiB) of a multi-block file: part of it fits
        // (16 KiB, after the 64 KiB setup program), or none.
        {"last block partly written", 2 * mib + 40 * kib, false, 2 * mib + 80 * kib, "data.bin", {"setup.exe"}},
        {"last block not written at all", 2 * mib + 40 * kib, true, 2 * mib, "data.bin", {}},
    };
    for (const row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        const std::map<std::string, std::string> contents = {{"data.bin", noise(row.data_size, 20)},
                                                             {"setup.exe", setup_bytes}};
        archive_builder b;
        b.stub(stub_image, "Reader.exe", "stub").value("early", "1");
        if (row.data_first) b.file("executable", "setup.exe", setup_bytes).file("", "data.bin", contents.at("data.bin"));
        else b.file("", "data.bin", contents.at("data.bin")).file("executable", "setup.exe", setup_bytes);
        b.value("late", "2").tail();
        run(b.bytes(), row.free);

        EXPECT_EQ(varrow::ui::recording::boxes(), std::vector<box>{disk_full_box(row.failing)});
        EXPECT_TRUE(r::archive_valid);
        EXPECT_EQ(var("late"), "2");
        EXPECT_EQ(var("early"), "<absent>");
        const bool setup_record_read = !row.data_first || std::string(row.failing) == "setup.exe";
        EXPECT_EQ(var("executable"), setup_record_read ? "setup.exe" : "<absent>");
        // Nothing but the earlier files, each whole.
        const auto files = extracted();
        for (const auto& [name, bytes] : files) {
            if (row.whole.count(name)) EXPECT_TRUE(bytes == contents.at(name)) << name << " has " << bytes.size() << " bytes";
            else ADD_FAILURE() << name << " left behind with " << bytes.size() << " bytes";
        }
        EXPECT_EQ(files.size(), row.whole.size());
    }
}

// A damaged file that would also not fit shows only the invalid-archive box,
// though its writing failed before its digest was known, and nothing of it
// stays.
TEST_F(FullDisk, DigestMismatchWinsOverTheFullDisk) {
    // The damaged byte: in a block that was written, in the block that
    // would not fit, in the last block (long after the write failed).
    for (std::uint64_t flip : {100 * kib + 3, 2 * mib + 17, 3 * mib - 1}) {
        SCOPED_TRACE(flip);
        TearDown();
        SetUp();
        archive_builder b;
        b.stub(stub_image, "Reader.exe", "stub").file("executable", "setup.exe", setup_bytes);
        const std::size_t at = b.size();
        b.file("", "data.bin", noise(3 * mib, 21)).tail();
        std::string bytes = b.bytes();
        bytes[at + flip] ^= 0x08;
        run(bytes, 2 * mib);
        const box invalid{false, r::invalid_archive_text(), "Invalid Archive!"};
        EXPECT_EQ(varrow::ui::recording::boxes(), std::vector<box>{invalid});
        EXPECT_FALSE(r::archive_valid);
        EXPECT_TRUE(extracted().empty());
    }
}

}  // namespace
