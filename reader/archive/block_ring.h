#pragma once
// The hand-off of blocks from one thread to another through a fixed ring of
// buffers: a producer fills free buffers in order and publishes them, a
// consumer takes them in the same order and hands each one back with its
// next call. Nothing here reads or writes a file.

#include <cstdint>
#include <vector>

#include "varrow/system/thread.h"
#include "varrow/system/thread_annotations.h"

namespace tarnwick::reader {

class block_ring {
public:
    // `blocks` buffers (at least 2) of `block_size` bytes each, allocated
    // here (raises std::bad_alloc).
    block_ring(std::uint32_t block_size, unsigned blocks);
    block_ring(const block_ring&) = delete;
    block_ring& operator=(const block_ring&) = delete;

    // Producer side (one thread).
    //
    // The buffer for the next block, once one is free: the producer fills it
    // without the lock, then publishes it. Null once the consumer has
    // stopped.
    char* free_buffer() VARROW_EXCLUDES(mutex_);
    // The buffer from free_buffer() holds `size` bytes and goes to the
    // consumer; `last` when no block follows.
    void publish(std::uint32_t size, bool last) VARROW_EXCLUDES(mutex_);
    // No more blocks will come; `failed` when they end because reading
    // failed.
    void end(bool failed) VARROW_EXCLUDES(mutex_);

    // Consumer side (one thread).
    //
    // The next block in order, with its size in `size`; it stays the
    // consumer's until the next call, which hands it back. Null once every
    // published block has been taken and the producer has ended.
    const char* next(std::uint32_t& size) VARROW_EXCLUDES(mutex_);
    // Whether the producer ended because reading failed.
    bool failed() const VARROW_EXCLUDES(mutex_);
    // The consumer wants no more blocks: free_buffer() returns null from now
    // on, also to a producer that waits in it.
    void stop() VARROW_EXCLUDES(mutex_);

private:
    // Blocks in the ring that the producer has published and the consumer
    // not yet handed back.
    std::uint64_t in_flight() const VARROW_REQUIRES(mutex_) { return filled_ - taken_; }

    const std::uint32_t block_size_;
    const unsigned blocks_;
    // Each side is woken only once this many blocks are ready for it (or at
    // the end): a wake-up costs a system call, and under Wine a round trip
    // to its server, so one serves several blocks.
    const unsigned wake_batch_;
    // The buffers; a slot belongs to the producer from free_buffer() to
    // publish(), to the consumer from next() to its following call, and to
    // nobody otherwise. The bytes themselves need no lock: the counters
    // below, changed under it, hand them over.
    std::vector<char> memory_;

    mutable varrow::system::mutex mutex_;
    varrow::system::condition ready_;  // the consumer waits here for a block
    varrow::system::condition space_;  // the producer waits here for a buffer
    std::vector<std::uint32_t> sizes_ VARROW_GUARDED_BY(mutex_);
    std::uint64_t filled_ VARROW_GUARDED_BY(mutex_) = 0;  // blocks published
    std::uint64_t taken_ VARROW_GUARDED_BY(mutex_) = 0;   // blocks handed back
    bool holding_ VARROW_GUARDED_BY(mutex_) = false;      // the consumer holds block taken_
    bool ended_ VARROW_GUARDED_BY(mutex_) = false;        // no block will be published
    bool failed_ VARROW_GUARDED_BY(mutex_) = false;       // ...because reading failed
    bool stopping_ VARROW_GUARDED_BY(mutex_) = false;     // the consumer wants no more
    bool consumer_waiting_ VARROW_GUARDED_BY(mutex_) = false;
    bool producer_waiting_ VARROW_GUARDED_BY(mutex_) = false;
};

}  // namespace tarnwick::reader
