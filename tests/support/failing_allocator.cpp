/*
 * Counts every global allocation and throws std::bad_alloc from the one whose number fail_nth
 * chose, then lets later ones succeed. Every new form here goes through allocate, and every delete
 * form frees with std::free, matching the std::malloc in allocate.
 */
#include "tests/support/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tw_test::failing_allocation {

namespace {

std::atomic<std::size_t> count{0};
std::atomic<std::size_t> fail_at{0};
std::atomic<bool> failed{false};

void* allocate(std::size_t size) {
    // Numbered from 1, so a target of 0 is never reached.
    const std::size_t n = count.fetch_add(1) + 1;
    if (n == fail_at.load()) {
        failed = true;
        throw std::bad_alloc();
    }
    // A zero-size request still gets a distinct, non-null block.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void fail_nth(std::size_t n) {
    // The target is cleared before the count is reset and set last, so an allocation in between
    // cannot match the previous target.
    fail_at = 0;
    failed = false;
    count = 0;
    fail_at = n;
}

bool happened() { return failed; }

std::size_t counted() { return count; }

}  // namespace tw_test::failing_allocation

// Every form of the global operator new comes here; the aligned forms are
// left to the library (nothing of ours asks for them).
void* operator new(std::size_t size) { return tw_test::failing_allocation::allocate(size); }
void* operator new[](std::size_t size) { return tw_test::failing_allocation::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return tw_test::failing_allocation::allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
