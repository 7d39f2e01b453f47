// On POSIX systems releasing cached bytes really takes a file's pages out of
// the page cache, which is what keeps the installer's memory flat while it
// copies a large archive (the pages the archive held serve the copy).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/archive/fixture.h"
#include "varrow/system/file.h"

namespace {

using namespace archive_test;
using varrow::system::file;

class FileCache : public temp_folder_test {
protected:
    // Pages of `path` in the page cache (mincore over a mapping of it).
    static std::size_t resident_pages(const std::string& path, std::size_t size) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return SIZE_MAX;
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) return SIZE_MAX;
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> in((size + page - 1) / page);
        std::size_t count = SIZE_MAX;
        if (::mincore(map, size, in.data()) == 0) {
            count = 0;
            for (unsigned char c : in) count += c & 1;
        }
        ::munmap(map, size);
        return count;
    }
};

TEST_F(FileCache, ReleasedBytesLeaveThePageCache) {
    struct statfs where {};
    ASSERT_EQ(::statfs(root_.c_str(), &where), 0);
    // Files in memory (tmpfs) have no copy to fall back on and stay.
    if (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC)
        GTEST_SKIP() << root_ << " is a file system in memory, whose pages cannot be released";

    const std::size_t size = 16u << 20;
    const std::string path = (root_ / "cached.bin").string();
    write_file(path, std::string(size, 'c'));
    {
        // Written back first: only clean pages can leave the cache.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    file f = file::open_for_reading(path);
    ASSERT_TRUE(f.is_open());
    std::string buffer(1u << 20, '\0');
    for (std::size_t done = 0; done < size; done += buffer.size())
        ASSERT_TRUE(f.read_exact(buffer.data(), static_cast<std::uint32_t>(buffer.size())));
    const std::size_t before = resident_pages(path, size);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ASSERT_GT(before, size / page / 2) << "the file was not in the cache after reading it";

    f.release_cached(0, size);
    const std::size_t after = resident_pages(path, size);
    EXPECT_LT(after, size / page / 10) << before << " pages before, " << after << " after";
}

}  // namespace
