#pragma once
// The loop behind file::write, apart from the platform call it repeats, so
// that short and zero-byte writes can be tested with a stand-in for the
// platform.

#include <cstdint>

#include "varrow/system/file.h"

namespace varrow::system {

// Writes all `count` bytes of `buffer` through `write_once`, a callable
// `bool(const void* data, std::uint32_t count, std::uint32_t& taken)` that
// makes one platform write call: false when the call fails (last_error()
// says why), otherwise true with `taken` set to the bytes it took, which may
// be fewer than offered. A call that took part of the bytes is followed by
// one for the rest. True once every byte is taken; false when a call fails
// (last_error() is that call's) or succeeds without taking anything
// (last_error() is no_progress_error(): such a call would be repeated
// forever). The bytes taken before stay taken.
template <typename WriteOnce>
bool write_all(WriteOnce&& write_once, const void* buffer, std::uint32_t count) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        std::uint32_t taken = 0;
        if (!write_once(static_cast<const void*>(in), count, taken)) return false;
        if (taken == 0 || taken > count) {
            set_last_error(no_progress_error());
            return false;
        }
        in += taken;
        count -= taken;
    }
    return true;
}

}  // namespace varrow::system
