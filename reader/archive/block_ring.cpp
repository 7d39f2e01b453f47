/*
 * Passes blocks from a producer to a consumer thread through a fixed ring. One mutex guards two
 * counters, filled_ (published) and taken_ (handed back), and each slot is a counter modulo
 * blocks_. A side sleeps only on a full or empty ring and is woken once wake_batch_ blocks are
 * ready for it, or at the end or on stop.
 */
#include "reader/archive/block_ring.h"

namespace tarnwick::reader {

block_ring::block_ring(std::uint32_t block_size, unsigned blocks)
    : block_size_(block_size),
      blocks_(blocks < 2 ? 2 : blocks),
      wake_batch_(blocks_ / 2),
      memory_(static_cast<std::size_t>(block_size) * blocks_),
      sizes_(blocks_, 0) {}

char* block_ring::free_buffer() {
    varrow::system::mutex_lock lock(mutex_);
    if (stopping_) return nullptr;
    if (in_flight() >= blocks_) {
        producer_waiting_ = true;
        while (blocks_ - in_flight() < wake_batch_ && !stopping_) space_.wait(mutex_);
        producer_waiting_ = false;
        if (stopping_) return nullptr;
    }
    return memory_.data() + static_cast<std::size_t>(filled_ % blocks_) * block_size_;
}

void block_ring::publish(std::uint32_t size, bool last) {
    varrow::system::mutex_lock lock(mutex_);
    sizes_[static_cast<std::size_t>(filled_ % blocks_)] = size;
    ++filled_;
    if (consumer_waiting_ && (in_flight() >= wake_batch_ || last)) ready_.notify_one();
}

void block_ring::end(bool failed) {
    varrow::system::mutex_lock lock(mutex_);
    ended_ = true;
    failed_ = failed;
    if (consumer_waiting_) ready_.notify_one();
}

const char* block_ring::next(std::uint32_t& size) {
    varrow::system::mutex_lock lock(mutex_);
    if (holding_) {
        holding_ = false;
        // The held block counts as in flight until here, so its slot is freed only now.
        ++taken_;
        if (producer_waiting_ && blocks_ - in_flight() >= wake_batch_) space_.notify_one();
    }
    if (in_flight() == 0 && !ended_) {
        consumer_waiting_ = true;
        while (in_flight() < wake_batch_ && !ended_) ready_.wait(mutex_);
        consumer_waiting_ = false;
    }
    // Nothing in flight after the wait means end() was called.
    if (in_flight() == 0) return nullptr;
    const std::size_t slot = static_cast<std::size_t>(taken_ % blocks_);
    holding_ = true;
    size = sizes_[slot];
    return memory_.data() + slot * block_size_;
}

bool block_ring::failed() const {
    varrow::system::mutex_lock lock(mutex_);
    return failed_;
}

void block_ring::stop() {
    varrow::system::mutex_lock lock(mutex_);
    stopping_ = true;
    space_.notify_one();
}

}  // namespace tarnwick::reader
