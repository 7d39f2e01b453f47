// Running out of memory on the way through an extraction, the copier's
// start or a thread's start: std::bad_alloc reaches the caller like any other
// failed allocation, no thread is left behind, and no partial file stays.
// Every allocation of this program goes through the failing allocator; each
// test fails the 1st, 2nd, ... allocation of one call until a call makes it
// through without the failure.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>

#include "fixture.h"
#include "reader/archive/archive_writer.h"
#include "reader/archive/element_layout.h"
#include "reader/extraction/read_archive.h"
#include "reader/state/process_state.h"
#include "tests/support/failing_allocator.h"
#include "varrow/system/thread.h"

namespace {

using namespace archive_test;
namespace r = tarnwick::reader;
namespace failing = tw_test::failing_allocation;

void mark_ran(void* ran) { static_cast<std::atomic<bool>*>(ran)->store(true); }

TEST(ThreadStart, FailedAllocationRaisesAndLeavesNoThread) {
    varrow::system::thread t;
    std::atomic<bool> ran{false};
    std::size_t failures = 0;
    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        bool raised = false;
        failing::fail_nth(n);
        try {
            ASSERT_TRUE(t.start(&mark_ran, &ran));
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        failing::fail_nth(0);
        if (!raised) {
            t.join();
            EXPECT_TRUE(ran.load());
            break;
        }
        ++failures;
        // Nothing runs and nothing is owned: the object starts a thread again.
        EXPECT_FALSE(t.running());
        EXPECT_FALSE(ran.load());
        ASSERT_LT(n, 100u);
    }
    EXPECT_GT(failures, 0u);
}

class ExtractionOutOfMemory : public temp_folder_test {};

TEST_F(ExtractionOutOfMemory, RaisesAndLeavesNoPartialFile) {
    // A small file, then one of several blocks: its contents go through the
    // copier's thread.
    const std::string small = noise(1000, 1);
    const std::string big = noise(3 * r::stream_block + 17, 2);
    r::archive_builder b;
    b.stub(noise(300, 3), "Reader.exe", "stub").file("big", "big.bin", big).file("small", "small.bin", small).tail();
    const fs::path installer = root_ / "installer.exe";
    write_file(installer, b.bytes());

    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        fs::remove_all(work());
        fs::create_directories(work());
        r::archive_valid = false;
        r::installer_variables = r::variable_store{};
        bool raised = false;
        failing::fail_nth(n);
        try {
            r::read_archive(installer.string());
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        const bool failed = failing::happened();
        failing::fail_nth(0);
        if (!failed) {
            EXPECT_EQ(read_file(work() / "big.bin"), big);
            EXPECT_EQ(read_file(work() / "small.bin"), small);
            break;
        }
        EXPECT_TRUE(raised);
        // What is there is whole: the file extracted before the failure.
        for (const auto& entry : fs::directory_iterator(work())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "small.bin" || name == "big.bin") << name;
            EXPECT_EQ(read_file(entry.path()), name == "small.bin" ? small : big) << name;
        }
        ASSERT_LT(n, 2000u);
    }
}

}  // namespace
