#pragma once
// Writes a file's blocks on a thread of its own, so that the caller can
// read and digest the next block while the last one is being written.

#include <cstdint>
#include <vector>

#include "varrow/system/file.h"
#include "varrow/system/thread.h"

namespace tarnwick::reader {

// The caller fills blocks in turn (next_block, then submit) and the thread
// writes them to `out` in the same order. A fixed ring of `blocks` buffers
// of `block_size` bytes each is all the memory used, so memory stays flat
// whatever the file's size. After a write fails, later blocks are taken and
// dropped unwritten, so the caller never waits on a broken file.
//
// The thread is started by start() and joined by finish() or, on every
// other path, by the destructor, which drops what was not yet written.
class block_writer {
public:
    block_writer(varrow::system::file& out, std::uint32_t block_size, unsigned blocks);
    ~block_writer();
    // Starts the thread; false when the system gives none (then nothing
    // else may be called).
    bool start();
    block_writer(const block_writer&) = delete;
    block_writer& operator=(const block_writer&) = delete;

    // A free block of block_size bytes for the caller to fill; waits until
    // the thread has written the block that was there before.
    char* next_block();
    // Hands the block from the last next_block() to the thread, to write its
    // first `size` bytes. The caller may still read the block (digest it)
    // until its next call of next_block().
    void submit(std::uint32_t size);
    // Waits until every submitted block is written and ends the thread. True
    // when every write succeeded; otherwise error() is the platform's error
    // code of the first write that failed.
    bool finish();
    std::uint32_t error() const { return error_; }

private:
    static void thread_main(void* self);
    void run();
    void stop(bool drop_pending);

    varrow::system::file& out_;
    const std::uint32_t block_size_;
    const unsigned blocks_;
    std::vector<char> memory_;
    std::vector<std::uint32_t> sizes_;

    varrow::system::mutex mutex_;
    varrow::system::condition work_;   // the thread waits here for blocks
    varrow::system::condition space_;  // the caller waits here for a free block
    std::uint64_t submitted_ = 0;    // blocks handed over so far
    std::uint64_t done_ = 0;         // blocks written (or dropped) so far
    bool closing_ = false;           // no more blocks will come
    bool drop_ = false;              // drop what is pending instead of writing it
    bool failed_ = false;
    bool writer_waiting_ = false;
    bool caller_waiting_ = false;
    std::uint32_t error_ = 0;
    varrow::system::thread thread_;    // last: joined before anything above goes
};

}  // namespace tarnwick::reader
