#include "reader/archive/block_writer.h"

#include <mutex>

namespace tarnwick::reader {

namespace {

// The thread is woken once this share of the ring is pending (or at the
// end), so that one wake-up serves several blocks: a wake-up costs a system
// call, and under Wine a round trip to its server.
unsigned wake_batch(unsigned blocks) { return blocks > 1 ? blocks / 2 : 1; }

}  // namespace

block_writer::block_writer(varrow::system::file& out, std::uint32_t block_size, unsigned blocks)
    : out_(out),
      block_size_(block_size),
      blocks_(blocks < 2 ? 2 : blocks),
      memory_(static_cast<std::size_t>(block_size) * blocks_),
      sizes_(blocks_, 0) {}

block_writer::~block_writer() {
    if (thread_.running()) stop(true);
}

bool block_writer::start() { return thread_.start(&block_writer::thread_main, this); }

void block_writer::thread_main(void* self) { static_cast<block_writer*>(self)->run(); }

char* block_writer::next_block() {
    std::lock_guard lock(mutex_);
    if (submitted_ - done_ >= blocks_) {
        caller_waiting_ = true;
        while (submitted_ - done_ >= blocks_) space_.wait(mutex_);
        caller_waiting_ = false;
    }
    return memory_.data() + static_cast<std::size_t>(submitted_ % blocks_) * block_size_;
}

void block_writer::submit(std::uint32_t size) {
    std::lock_guard lock(mutex_);
    sizes_[submitted_ % blocks_] = size;
    ++submitted_;
    // The caller waits for space only with the whole ring pending, which is
    // more than a batch: the thread is always awake by then.
    if (writer_waiting_ && submitted_ - done_ >= wake_batch(blocks_)) work_.notify_one();
}

bool block_writer::finish() {
    if (thread_.running()) stop(false);
    return !failed_;
}

void block_writer::stop(bool drop_pending) {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        drop_ = drop_pending;
        work_.notify_one();
    }
    thread_.join();
}

void block_writer::run() {
    // std::lock_guard, and plain unlock()/lock() around the write (which
    // raises nothing): std::unique_lock would bring the standard library's
    // system_error machinery into the programs.
    std::lock_guard lock(mutex_);
    for (;;) {
        const auto ready = [this] { return closing_ || submitted_ - done_ >= wake_batch(blocks_); };
        if (!ready()) {
            writer_waiting_ = true;
            while (!ready()) work_.wait(mutex_);
            writer_waiting_ = false;
        }
        if (submitted_ == done_) {
            if (closing_) return;
            continue;
        }
        // Write what is pending now, without the lock; the caller fills the
        // other blocks meanwhile.
        const std::uint64_t until = submitted_;
        while (done_ < until) {
            const std::size_t slot = static_cast<std::size_t>(done_ % blocks_);
            const bool skip = failed_ || drop_;
            mutex_.unlock();
            const bool ok = skip || out_.write(memory_.data() + slot * block_size_, sizes_[slot]);
            const std::uint32_t code = ok ? 0 : varrow::system::last_error();
            mutex_.lock();
            if (!ok && !failed_) {
                failed_ = true;
                error_ = code;
            }
            ++done_;
            if (caller_waiting_) space_.notify_one();
        }
    }
}

}  // namespace tarnwick::reader
