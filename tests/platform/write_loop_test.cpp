// file::write's loop against a stand-in for the platform's write call: short
// writes are followed up, a call that takes nothing or fails ends the write
// with the right error, and nothing is ever written twice or skipped. Runs
// without root and without a full disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "varrow/system/file.h"
#include "varrow/system/write_loop.h"

namespace {

namespace sys = varrow::system;

// What one platform call does: take up to `take` bytes, or fail.
struct step {
    std::uint32_t take = 0;
    bool fails = false;
};

// The platform's write, played from a script of steps; it records what it
// was offered and keeps what it took.
struct scripted_write {
    std::vector<step> script;
    std::vector<std::uint32_t> offered;
    std::string taken_bytes;

    bool operator()(const void* data, std::uint32_t count, std::uint32_t& taken) {
        offered.push_back(count);
        if (offered.size() > script.size()) {
            ADD_FAILURE() << "more calls than the script has";
            sys::set_last_error(sys::invalid_name_error());
            return false;
        }
        const step& s = script[offered.size() - 1];
        if (s.fails) {
            sys::set_last_error(sys::invalid_name_error());
            return false;
        }
        taken = s.take < count ? s.take : count;
        taken_bytes.append(static_cast<const char*>(data), taken);
        return true;
    }
};

struct write_case {
    std::string name;
    std::uint32_t size;
    std::vector<step> script;
    bool whole;                          // write_all's result
    std::vector<std::uint32_t> offered;  // what each call was offered
    std::uint32_t taken;                 // bytes taken in all
    bool no_progress;                    // the error is no_progress_error(), else the call's own
};

void PrintTo(const write_case& c, std::ostream* out) { *out << c.name; }

class WriteLoop : public ::testing::TestWithParam<write_case> {};

TEST_P(WriteLoop, TakesEveryByteOnceOrSaysWhy) {
    const write_case& c = GetParam();
    std::string data(c.size, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    scripted_write platform{c.script, {}, {}};
    sys::set_last_error(0);
    const bool whole = sys::write_all(platform, data.data(), c.size);
    EXPECT_EQ(whole, c.whole);
    EXPECT_EQ(platform.offered, c.offered);
    // What was taken is the start of the data, in order, each byte once.
    EXPECT_EQ(platform.taken_bytes, data.substr(0, c.taken));
    if (!c.whole) {
        EXPECT_EQ(sys::last_error(), c.no_progress ? sys::no_progress_error() : sys::invalid_name_error());
    }
}

INSTANTIATE_TEST_SUITE_P(
    File, WriteLoop,
    ::testing::Values(
        write_case{"nothing_to_write", 0, {}, true, {}, 0, false},
        write_case{"whole_in_one_call", 10, {{10}}, true, {10}, 10, false},
        write_case{"short_writes_are_followed_up", 10, {{3}, {5}, {2}}, true, {10, 7, 2}, 10, false},
        write_case{"one_byte_at_a_time", 4, {{1}, {1}, {1}, {1}}, true, {4, 3, 2, 1}, 4, false},
        write_case{"zero_bytes_at_once_is_no_progress", 10, {{0}}, false, {10}, 0, true},
        write_case{"zero_bytes_after_a_short_write", 10, {{4}, {0}}, false, {10, 6}, 4, true},
        write_case{"failure_after_a_short_write_keeps_its_error", 10, {{6}, {0, true}}, false, {10, 4}, 6, false},
        write_case{"failure_at_once", 10, {{0, true}}, false, {10}, 0, false}),
    [](const ::testing::TestParamInfo<write_case>& row) { return row.param.name; });

}  // namespace
