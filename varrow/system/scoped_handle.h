#pragma once
// One move-only owner for every kind of operating-system handle.
//
// Traits supply what differs between kinds:
//   using value_type = ...;                      // the handle's type
//   static value_type invalid() noexcept;        // the value that owns nothing
//   static void close(value_type) noexcept;      // releases a valid handle
// Every kind of handle the library owns has its traits and a named alias in
// handles.h, with a portable value type; the platform files define close().

#include <utility>

namespace varrow::system {

template <typename Traits>
class scoped_handle {
public:
    using value_type = typename Traits::value_type;

    scoped_handle() noexcept = default;
    explicit scoped_handle(value_type value) noexcept : value_(value) {}
    // Closes the handle it owns; never raises.
    ~scoped_handle() { reset(); }

    // The moved-from owner owns nothing afterwards.
    scoped_handle(scoped_handle&& other) noexcept : value_(other.release()) {}
    scoped_handle& operator=(scoped_handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    scoped_handle(const scoped_handle&) = delete;
    scoped_handle& operator=(const scoped_handle&) = delete;

    value_type get() const noexcept { return value_; }
    bool is_valid() const noexcept { return value_ != Traits::invalid(); }
    explicit operator bool() const noexcept { return is_valid(); }

    // Closes the handle it owns (if any) and owns `value` instead.
    void reset(value_type value = Traits::invalid()) noexcept {
        if (is_valid()) Traits::close(value_);
        value_ = value;
    }
    // Gives up ownership without closing; the owner owns nothing afterwards.
    value_type release() noexcept { return std::exchange(value_, Traits::invalid()); }

private:
    value_type value_ = Traits::invalid();
};

}  // namespace varrow::system
