#pragma once
// The platform's printf-style formatter behind format_text.

#include <cstdarg>
#include <cstddef>

namespace varrow::platform {

// Formats into `buffer` of `size` bytes. Returns the number of characters
// written when the output fits; a negative number or one of at least `size`
// when it did not (the buffer then holds a cut output).
int format_into(char* buffer, std::size_t size, const char* format, std::va_list args);

}  // namespace varrow::platform
