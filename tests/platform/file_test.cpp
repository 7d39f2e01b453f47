/*
 * Exercises the file owner over real files in a temporary folder: relative and absolute seeking,
 * short reads at the end, replacing on create, move-only ownership, system error codes and their
 * texts, and releasing cached bytes as a mere hint. The last test covers scoped_file_removal,
 * which deletes the file it was given at scope end unless told to keep it.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/archive/fixture.h"
#include "varrow/system/file.h"
#include "varrow/system/scoped_file_removal.h"

namespace {

using namespace archive_test;
using varrow::system::file;

class FileLayer : public temp_folder_test {};

TEST_F(FileLayer, SeekBeforeTheStartFailsAndKeepsThePosition) {
    write_file(root_ / "a.bin", "0123456789");
    file f = file::open_for_reading((root_ / "a.bin").string());
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(f.size(), 10u);
    EXPECT_EQ(f.size_low(), 10u);
    ASSERT_TRUE(f.seek(4));
    // seek is relative: from 4, a step of -5 would land before byte 0, so it fails and the
    // position stays 4, while -4 lands exactly on 0.
    EXPECT_FALSE(f.seek(-5));
    EXPECT_EQ(f.position(), 4u);
    ASSERT_TRUE(f.seek(-4));
    EXPECT_EQ(f.position(), 0u);
    char buffer[16] = {};
    std::uint32_t got = 99;
    ASSERT_TRUE(f.seek_to(7));
    ASSERT_TRUE(f.read(buffer, 16, &got));  // success with fewer bytes at the end
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    ASSERT_TRUE(f.seek_to(7));
    // From 7 only three of the ten bytes remain, so read_exact asking for four fails where read
    // above succeeded with got set to 3.
    EXPECT_FALSE(f.read_exact(buffer, 4));
}

TEST_F(FileLayer, CreateAlwaysReplaces) {
    const auto path = (root_ / "out.bin").string();
    // The old content is longer than what is written, so any old bytes left in place rather than
    // truncated would show after "new".
    write_file(path, "a much longer old content");
    {
        file out = file::create_always(path);
        ASSERT_TRUE(out.is_open());
        ASSERT_TRUE(out.write("new", 3));
    }
    EXPECT_EQ(read_file(path), "new");
}

TEST_F(FileLayer, MoveOnlyOwner) {
    write_file(root_ / "m.bin", "x");
    file a = file::open_for_reading((root_ / "m.bin").string());
    ASSERT_TRUE(a.is_open());
    file b = std::move(a);
    EXPECT_FALSE(a.is_open());  // NOLINT(bugprone-use-after-move): the moved-from state is the contract
    EXPECT_TRUE(b.is_open());
    b.close();
    EXPECT_FALSE(b.is_open());
    EXPECT_FALSE(b.seek(1));
}

TEST_F(FileLayer, FailuresGiveTheSystemError) {
    file f = file::open_for_reading((root_ / "missing.bin").string());
    EXPECT_FALSE(f.is_open());
    const std::uint32_t code = varrow::system::last_error();
    EXPECT_EQ(code, 2u);  // ERROR_FILE_NOT_FOUND / ENOENT
    const std::string text = varrow::system::system_error_text(code);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_FALSE(varrow::system::system_error_text(varrow::system::invalid_name_error()).empty());
    // create_always does not make missing parent folders.
    file g = file::create_always((root_ / "no-such-folder" / "x.bin").string());
    EXPECT_FALSE(g.is_open());
}

// Releasing cached bytes is a hint: reads before and after it, over the
// released range too, give the file's bytes, and the last error stays.
TEST_F(FileLayer, ReleasingCachedBytesChangesNothingRead) {
    std::string data;
    // Numbers of growing length make the bytes differ along the file, so a byte read from the
    // wrong place would not match; the loop stops once 3 MiB is reached.
    for (std::uint64_t i = 0; data.size() < (3u << 20); ++i) data += std::to_string(i * 7919) + ";";
    write_file(root_ / "r.bin", data);
    file f = file::open_for_reading((root_ / "r.bin").string());
    ASSERT_TRUE(f.is_open());
    std::string seen(data.size(), '\0');
    const std::uint32_t half = static_cast<std::uint32_t>(data.size() / 2);
    ASSERT_TRUE(f.read_exact(seen.data(), half));
    // Opening a missing file sets a known last error, so the release_cached calls below can be
    // shown to leave it unchanged.
    file missing = file::open_for_reading((root_ / "missing.bin").string());
    const std::uint32_t code = varrow::system::last_error();
    f.release_cached(0, data.size());
    f.release_cached(1, 0);
    f.release_cached(data.size() - 3, 1u << 30);  // past the end
    file().release_cached(0, 10);                 // owns nothing
    EXPECT_EQ(varrow::system::last_error(), code);
    // Reading continues at half: release_cached neither moves the position nor changes what is
    // read.
    ASSERT_TRUE(f.read_exact(seen.data() + half, static_cast<std::uint32_t>(data.size()) - half));
    EXPECT_TRUE(seen == data);
    ASSERT_TRUE(f.seek_to(0));
    ASSERT_TRUE(f.read_exact(seen.data(), 100));
    EXPECT_EQ(seen.substr(0, 100), data.substr(0, 100));
}

}  // namespace

namespace {

using varrow::system::scoped_file_removal;

// The owner of a half-done file: gone on every way out unless kept; the
// open handle is closed first; a move hands the duty on; the caller's error
// code survives the removal.
TEST_F(FileLayer, ScopedFileRemovalRemovesUnlessKept) {
    const std::string dropped = (root_ / "dropped.bin").string();
    const std::string kept = (root_ / "kept.bin").string();
    const std::string moved = (root_ / "moved.bin").string();
    {
        file out = file::create_always(dropped);
        ASSERT_TRUE(out.write("abc", 3));
        // Given the open file, the removal closes it before deleting, which out.is_open() being
        // false afterwards confirms.
        scoped_file_removal removal(dropped, &out);
        write_file(kept, "k");
        scoped_file_removal keeping(kept);
        keeping.keep();
        write_file(moved, "m");
        scoped_file_removal first(moved);
        // The moved-from owner keeps an empty path and does nothing at scope end; second removes
        // moved.bin then.
        scoped_file_removal second(std::move(first));
        EXPECT_TRUE(first.path().empty());
        EXPECT_EQ(second.path(), moved);
        varrow::system::set_last_error(varrow::system::invalid_name_error());
        removal.remove_now();
        EXPECT_EQ(varrow::system::last_error(), varrow::system::invalid_name_error());
        EXPECT_FALSE(out.is_open());
        EXPECT_FALSE(fs::exists(dropped));
    }
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(moved));
}

}  // namespace
