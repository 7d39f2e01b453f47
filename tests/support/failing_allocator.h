#pragma once
// A replacement of the global operator new for test programs: it can be
// told to raise std::bad_alloc at the n-th allocation from now, wherever it
// happens (in our code, the standard library's or a second thread's). Link
// failing_allocator.cpp into a test program of its own: every allocation of
// that program goes through it.

#include <cstddef>

namespace tw_test::failing_allocation {

// The n-th allocation after this call raises std::bad_alloc (1: the next
// one); the ones after it succeed again. 0: none fails.
void fail_nth(std::size_t n);
// Whether the allocation chosen by the last fail_nth() has failed yet.
bool happened();
// Allocations counted since the last fail_nth().
std::size_t counted();

}  // namespace tw_test::failing_allocation
