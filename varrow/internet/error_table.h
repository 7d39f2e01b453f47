#pragma once
// One platform call's error table, shared by the socket and the resolver
// calls. Each platform file classifies its own error codes into a module's
// portable conditions; the table of a call maps those conditions to the
// error classes, the same table on every platform.
//
// A condition in the table raises the row's class with the call's failure
// text, "<call>() failed" (or the row's own text where it has one), or
// counts as success where the row names no class. Any other condition raises the module's generic class with the
// call's status text, "<call>() returned status 0x%.8x", which shows the
// platform's own error code.

#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "varrow/text.h"

namespace varrow::internet::error_table {

// Raises one error class with the failure text.
using raiser = void (*)(std::string text);

template <class Error>
[[noreturn]] void raise_as(std::string text) {
    throw Error(std::move(text));
}

template <class Condition>
struct row {
    Condition when;
    // nullptr: the condition counts as success.
    raiser raise;
    // nullptr: the call's failure text.
    const char* text = nullptr;
};

// "<call>() returned status 0x%.8x" with the code's 32 bits.
inline std::string status_text(const char* call, long code) {
    return format_text("%s() returned status 0x%.8x", call, static_cast<unsigned>(code));
}

// Raises by table for condition, as described above; returns only where the
// condition's row counts as success.
template <class Generic, class Condition>
void raise_by(std::span<const row<std::type_identity_t<Condition>>> table, Condition condition, const char* call,
              long code) {
    for (const auto& entry : table) {
        if (entry.when != condition) continue;
        if (entry.raise == nullptr) return;
        entry.raise(entry.text != nullptr ? std::string(entry.text) : std::string(call) + "() failed");
    }
    throw Generic(status_text(call, code));
}

}  // namespace varrow::internet::error_table
