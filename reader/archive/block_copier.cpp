#include "reader/archive/block_copier.h"

#include <algorithm>

namespace tarnwick::reader {

namespace {

// The source is released in steps of this size, at offsets that are
// multiples of it: one system call per step, and little of the source held
// in the cache at any time. The system caches files in pieces of up to a
// few MiB, aligned in the file, and drops only pieces that lie wholly in a
// released range; aligned ranges leave none of them straddling two calls.
constexpr std::uint64_t release_step = 8u << 20;

// Tells the system, step by step, that the bytes copied so far will not be
// read again. What follows the run was read before (the archive is read
// from its end), so the last release may go on to the next step; what lies
// before the start is still to be read.
class source_release {
public:
    // `start`: the run's first byte; UINT64_MAX (position unknown) releases
    // nothing.
    explicit source_release(std::uint64_t start) : from_(start), copied_to_(start) {}

    // `piece` more bytes are copied; `last` when the run ends with them.
    void copied(const varrow::system::file& source, std::uint32_t piece, bool last) {
        if (from_ == UINT64_MAX) return;
        copied_to_ += piece;
        const std::uint64_t until = last ? (copied_to_ + release_step - 1) / release_step * release_step
                                         : copied_to_ / release_step * release_step;
        if (until > from_) {
            source.release_cached(from_, until - from_);
            from_ = until;
        }
    }

private:
    std::uint64_t from_;       // the next byte to release
    std::uint64_t copied_to_;  // how far the run has been copied
};

}  // namespace

block_copier::block_copier(varrow::system::file& source, std::uint64_t length, varrow::system::file& out,
                           std::uint32_t block_size, unsigned blocks)
    : source_(source), out_(out), length_(length), block_size_(block_size), ring_(block_size, blocks) {}

block_copier::~block_copier() {
    if (thread_.running()) stop();
}

bool block_copier::start() { return thread_.start(&block_copier::thread_main, this); }

void block_copier::thread_main(void* self) { static_cast<block_copier*>(self)->run(); }

bool block_copier::finish() {
    if (thread_.running()) stop();
    return !write_failed_;
}

void block_copier::stop() {
    ring_.stop();
    thread_.join();
}

void block_copier::run() {
    source_release release(source_.position());
    std::uint64_t left = length_;
    while (left > 0) {
        char* block = ring_.free_buffer();
        if (!block) break;  // the caller wants no more
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, block_size_));
        if (!source_.read_exact(block, piece)) {
            ring_.end(true);
            return;
        }
        // After a failed write the blocks are still read and passed on, so
        // that the caller can finish its digest, but not written.
        if (!write_failed_ && !out_.write(block, piece)) {
            write_failed_ = true;
            write_error_ = varrow::system::last_error();
        }
        // The block's bytes are in the ring now; the cache may let the
        // source's copy go.
        release.copied(source_, piece, piece == left);
        left -= piece;
        ring_.publish(piece, left == 0);
    }
    ring_.end(false);
}

}  // namespace tarnwick::reader
