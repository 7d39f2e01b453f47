// On POSIX systems releasing cached bytes really takes a file's pages out of
// the page cache, and the copier of large elements releases every page of
// what it copied: that keeps the installer's memory flat while it extracts
// a large archive (the pages the archive held serve the copy).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "reader/archive/block_copier.h"
#include "varrow/system/file.h"

namespace {

using namespace archive_test;
using varrow::system::file;

class CacheRelease : public temp_folder_test {
protected:
    void SetUp() override {
        temp_folder_test::SetUp();
        struct statfs where {};
        ASSERT_EQ(::statfs(root_.c_str(), &where), 0);
        // Files in memory (tmpfs) have no copy to fall back on and stay.
        if (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC)
            GTEST_SKIP() << root_ << " is a file system in memory, whose pages cannot be released";
    }
    // Writes `size` bytes to `path` and writes them back to the disk: only
    // clean pages can leave the cache.
    static void write_clean(const std::string& path, std::size_t size) {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131 >> 7);
        write_file(path, data);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    static std::size_t page() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
    // Makes `path` a clean file of `size` bytes, opens it as `f` and reads it
    // through, as an installer is found after a download: in the cache.
    static void open_cached(const std::string& path, std::size_t size, file& f) {
        write_clean(path, size);
        f = file::open_for_reading(path);
        ASSERT_TRUE(f.is_open());
        std::string buffer(1u << 20, '\0');
        for (std::size_t done = 0; done < size; done += buffer.size())
            ASSERT_TRUE(f.read_exact(buffer.data(), static_cast<std::uint32_t>(buffer.size())));
        ASSERT_GT(resident_pages(path, 0, size), size / page() / 2)
            << "the file is not in the cache after reading it";
    }
    // Pages of `path` in the page cache (mincore over a mapping of it).
    // Pages of `path` from `offset` (a multiple of the page size) on, for
    // `size` bytes, that are in the page cache (mincore over a mapping).
    static std::size_t resident_pages(const std::string& path, std::size_t offset, std::size_t size) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return SIZE_MAX;
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
        ::close(fd);
        if (map == MAP_FAILED) return SIZE_MAX;
        std::vector<unsigned char> in((size + page() - 1) / page());
        std::size_t count = SIZE_MAX;
        if (::mincore(map, size, in.data()) == 0) {
            count = 0;
            for (unsigned char c : in) count += c & 1;
        }
        ::munmap(map, size);
        return count;
    }
};

TEST_F(CacheRelease, ReleasedBytesLeaveThePageCache) {
    const std::size_t size = 16u << 20;
    const std::string path = (root_ / "cached.bin").string();
    file f;
    ASSERT_NO_FATAL_FAILURE(open_cached(path, size, f));
    const std::size_t before = resident_pages(path, 0, size);

    f.release_cached(0, size);
    const std::size_t after = resident_pages(path, 0, size);
    EXPECT_LT(after, size / page() / 20) << before << " pages before, " << after << " after";
}

// A run that starts and ends at no particular offset, as a file's data in
// an archive does: the pages of the whole run leave the cache, including
// those on the borders of the copier's release steps (the system caches a
// file in pieces of up to a few MiB and drops only whole pieces).
TEST_F(CacheRelease, CopierLeavesNothingOfTheCopiedRunInTheCache) {
    const std::size_t size = 48u << 20;
    const std::size_t start = 3 * page() + 123;
    const std::size_t length = size - start - 1000;
    const std::string path = (root_ / "archive.bin").string();
    file source;
    ASSERT_NO_FATAL_FAILURE(open_cached(path, size, source));

    ASSERT_TRUE(source.seek_to(start));
    file out = file::create_always((root_ / "copy.bin").string());
    {
        tarnwick::reader::block_copier copier(source, length, out, 64 * 1024, 8);
        ASSERT_TRUE(copier.start());
        std::uint32_t piece = 0;
        while (copier.next(piece)) {
        }
        ASSERT_FALSE(copier.read_failed());
        ASSERT_TRUE(copier.finish());
    }
    // Of the pages wholly inside the run, only the piece that straddles its
    // start may stay (it holds bytes before the run, which are still to be
    // read): at most 2 MiB. Pieces left on every step's border would be
    // several times that.
    const std::size_t first = (start + page() - 1) / page() * page();
    const std::size_t inside = (start + length) / page() * page() - first;
    const std::size_t left = resident_pages(path, first, inside);
    EXPECT_LE(left, (2u << 20) / page()) << left << " of " << inside / page() << " pages still cached";
}

}  // namespace
