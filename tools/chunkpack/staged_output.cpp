/*
 * Writes a file that appears whole or not at all: data goes to a sibling named after the target
 * plus ".partial-" and the process id, and commit moves that sibling over the target. uncommitted_
 * is given the sibling's path and out_, and commit calls keep on it only after the replace
 * succeeds.
 */
#include "tools/chunkpack/staged_output.h"

#include <algorithm>
#include <stdexcept>

#include "varrow/system/file_operations.h"

namespace tarnwick::chunkpack {

namespace sys = varrow::system;

namespace {

// Reads the last system error, so it must run right after the call that failed.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error("cannot " + what + " '" + path + "': " + sys::system_error_text(sys::last_error()));
}

}  // namespace

staged_output::staged_output(std::string target, sys::file::mode m)
    : target_(std::move(target)),
      temporary_(target_ + ".partial-" + std::to_string(sys::process_id())),
      uncommitted_(temporary_, &out_) {
    out_ = sys::file::create_always(temporary_, m);
    if (!out_.is_open()) {
        uncommitted_.keep();  // what is there is not ours
        fail("create", target_);
    }
}

staged_output::~staged_output() = default;

void staged_output::write(std::string_view data) {
    // One write call takes at most 4 GiB; large data goes out in pieces.
    constexpr std::size_t piece = 1u << 30;
    for (std::size_t at = 0; at < data.size(); at += piece) {
        // n is at most 2^30, so the cast keeps every bit; 2.5 GiB goes out as pieces of 1, 1 and
        // 0.5 GiB.
        const std::size_t n = std::min(piece, data.size() - at);
        if (!out_.write(data.data() + at, static_cast<std::uint32_t>(n))) fail("write", target_);
    }
}

void staged_output::commit() {
    out_.close();
    if (!sys::replace_file(temporary_, target_)) fail("replace", target_);
    uncommitted_.keep();
}

void write_file_whole(const std::string& path, std::string_view data, sys::file::mode m) {
    staged_output out(path, m);
    out.write(data);
    out.commit();
}

}  // namespace tarnwick::chunkpack
