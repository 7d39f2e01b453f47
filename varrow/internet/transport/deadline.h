#pragma once
// A time limit counted from the moment it is made, for the bounded waits of
// the socket calls.

#include <chrono>
#include <cstdint>

namespace varrow::internet::transport {

class deadline {
public:
    explicit deadline(std::uint32_t milliseconds)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}

    // Whole milliseconds left, rounded up so that a wait for them does not
    // end just short of the limit; 0 once the limit has passed.
    int remaining_ms() const {
        const auto left = end_ - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return 0;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

private:
    std::chrono::steady_clock::time_point end_;
};

}  // namespace varrow::internet::transport
