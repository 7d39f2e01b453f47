/*
 * Uses the C library's vsnprintf, which reports the full output length even when cut.
 */
#include <cstdio>

#include "varrow/text_platform.h"

namespace varrow::platform {

int format_into(char* buffer, std::size_t size, const char* format, std::va_list args) {
    return std::vsnprintf(buffer, size, format, args);
}

}  // namespace varrow::platform
