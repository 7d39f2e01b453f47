#include <cstdio>

#include "varrow/text_platform.h"

namespace varrow::platform {

// The formatter of the system's C runtime (msvcrt.dll). The C99 one of the
// mingw runtime, which std::vsnprintf would be, links about 25 KiB of
// floating-point formatting into every program; the conversions of the
// programs (%i, %d, %u, %s, %c, %x and %X with flags, width and precision,
// and the ll size) come out the same from both. _vsnprintf reports an
// output that does not fit as -1, and does not terminate one of exactly
// `size` characters; format_text treats both as "did not fit".
int format_into(char* buffer, std::size_t size, const char* format, std::va_list args) {
    return _vsnprintf(buffer, size, format, args);
}

}  // namespace varrow::platform
