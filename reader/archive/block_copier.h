#pragma once
// Copies a run of a file's bytes to another file on a thread of its own and
// hands the caller each block once it is read and written, so that the
// caller can digest the blocks while the thread does the input and output.
// The hand-off itself is block_ring's; here are the reading, the writing
// and the release of the source's cache.

#include <cstdint>
#include <vector>

#include "reader/archive/block_ring.h"
#include "varrow/system/file.h"
#include "varrow/system/thread.h"

namespace tarnwick::reader {

// The thread reads `length` bytes of `source` from its position on, in
// blocks of `block_size`, writes each block to `out` as soon as it is read,
// and passes it on to the caller (next()), in order. A fixed ring of
// `blocks` buffers is all the memory used, whatever the length. After a
// write fails, the thread still reads and passes on every block but writes
// no more, so that the caller can finish its digest; after a read fails it
// stops. Behind its writes the thread tells the system that the copied
// bytes, and at the end up to a few MiB after them, will not be read again
// (file::release_cached), so that the memory that cached them serves the
// output's cache instead of new memory: the caller reads the source from
// its end toward its start, and what follows the run was read before.
//
// While the thread runs, only it uses `source` and `out`. It is started by
// start() and joined by finish() or, on every other path, by the
// destructor, which leaves the rest of the source unread.
class block_copier {
public:
    block_copier(varrow::system::file& source, std::uint64_t length, varrow::system::file& out,
                 std::uint32_t block_size, unsigned blocks);
    ~block_copier();
    block_copier(const block_copier&) = delete;
    block_copier& operator=(const block_copier&) = delete;

    // Starts the thread; false when the system gives none (then nothing
    // else may be called). Raises std::bad_alloc, with no thread started,
    // when the memory for one cannot be had.
    bool start();
    // The next block in order, already written (or not, after a failed
    // write), with its size in `size`; it stays valid until the next call,
    // which hands it back to the thread. Null once every block has been
    // passed on, or when a read failed (then read_failed()).
    const char* next(std::uint32_t& size) { return ring_.next(size); }
    bool read_failed() const { return ring_.failed(); }
    // Ends the thread (the caller has taken every block). True when every
    // write succeeded; otherwise write_error() is the platform's error code
    // of the first write that failed.
    bool finish();
    std::uint32_t write_error() const { return write_error_; }

private:
    static void thread_main(void* self);
    void run();
    void stop();

    varrow::system::file& source_;
    varrow::system::file& out_;
    const std::uint64_t length_;
    const std::uint32_t block_size_;
    block_ring ring_;
    // Written by the thread only, read by the caller only once it has been
    // joined (finish()).
    bool write_failed_ = false;
    std::uint32_t write_error_ = 0;
    varrow::system::thread thread_;  // last: joined before anything above goes
};

}  // namespace tarnwick::reader
