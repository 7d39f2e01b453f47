#include "reader/archive/block_copier.h"

#include <algorithm>
#include <mutex>

namespace tarnwick::reader {

namespace {

// Each side is woken only once this share of the ring is ready for it (or
// at the end), so that one wake-up serves several blocks: a wake-up costs
// a system call, and under Wine a round trip to its server.
unsigned wake_batch(unsigned blocks) { return blocks > 1 ? blocks / 2 : 1; }

// The source is released in steps of this size, at offsets that are
// multiples of it: one system call per step, and little of the source held
// in the cache at any time. The system caches files in pieces of up to a
// few MiB, aligned in the file, and drops only pieces that lie wholly in a
// released range; aligned ranges leave none of them straddling two calls.
constexpr std::uint64_t release_step = 8u << 20;

}  // namespace

block_copier::block_copier(varrow::system::file& source, std::uint64_t length, varrow::system::file& out,
                           std::uint32_t block_size, unsigned blocks)
    : source_(source),
      out_(out),
      length_(length),
      block_size_(block_size),
      blocks_(blocks < 2 ? 2 : blocks),
      memory_(static_cast<std::size_t>(block_size) * blocks_),
      sizes_(blocks_, 0) {}

block_copier::~block_copier() {
    if (thread_.running()) stop();
}

bool block_copier::start() { return thread_.start(&block_copier::thread_main, this); }

void block_copier::thread_main(void* self) { static_cast<block_copier*>(self)->run(); }

const char* block_copier::next(std::uint32_t& size) {
    std::lock_guard lock(mutex_);
    if (holding_) {
        holding_ = false;
        ++taken_;
        if (thread_waiting_ && blocks_ - (filled_ - taken_) >= wake_batch(blocks_)) space_.notify_one();
    }
    if (filled_ == taken_ && !ended_) {
        caller_waiting_ = true;
        while (filled_ - taken_ < wake_batch(blocks_) && !ended_) ready_.wait(mutex_);
        caller_waiting_ = false;
    }
    if (filled_ == taken_) return nullptr;
    const std::size_t slot = static_cast<std::size_t>(taken_ % blocks_);
    holding_ = true;
    size = sizes_[slot];
    return memory_.data() + slot * block_size_;
}

bool block_copier::finish() {
    if (thread_.running()) stop();
    return !write_failed_;
}

void block_copier::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        space_.notify_one();
    }
    thread_.join();
}

void block_copier::run() {
    // The next byte of the source to release, and how far it has been
    // copied; position unknown: nothing is released.
    std::uint64_t release_from = source_.position();
    std::uint64_t copied_to = release_from;
    std::uint64_t left = length_;
    // std::lock_guard, and plain unlock()/lock() around the input and output
    // (which raise nothing): std::unique_lock would bring the standard
    // library's system_error machinery into the programs.
    std::lock_guard lock(mutex_);
    while (left > 0 && !stopping_) {
        if (filled_ - taken_ >= blocks_) {
            thread_waiting_ = true;
            while (blocks_ - (filled_ - taken_) < wake_batch(blocks_) && !stopping_) space_.wait(mutex_);
            thread_waiting_ = false;
            if (stopping_) break;
        }
        const std::size_t slot = static_cast<std::size_t>(filled_ % blocks_);
        char* block = memory_.data() + slot * block_size_;
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, block_size_));
        const bool write = !write_failed_;
        mutex_.unlock();
        const bool read = source_.read_exact(block, piece);
        const bool written = !read || !write || out_.write(block, piece);
        const std::uint32_t code = written ? 0 : varrow::system::last_error();
        // The block's bytes are in the ring now; the cache may let the
        // source's copy go. What follows the run was read before (the
        // archive is read from its end), so the last release may go on to
        // the next step; what lies before the start is still to be read.
        if (read && release_from != UINT64_MAX) {
            copied_to += piece;
            const std::uint64_t until = piece == left
                                            ? (copied_to + release_step - 1) / release_step * release_step
                                            : copied_to / release_step * release_step;
            if (until > release_from) {
                source_.release_cached(release_from, until - release_from);
                release_from = until;
            }
        }
        mutex_.lock();
        if (!read) {
            read_failed_ = true;
            break;
        }
        if (!written) {
            write_failed_ = true;
            write_error_ = code;
        }
        sizes_[slot] = piece;
        ++filled_;
        left -= piece;
        if (caller_waiting_ && (filled_ - taken_ >= wake_batch(blocks_) || left == 0)) ready_.notify_one();
    }
    ended_ = true;
    if (caller_waiting_) ready_.notify_one();
}

}  // namespace tarnwick::reader
