#pragma once
// Errors of the report tool's own making; the library's errors pass through
// it unchanged. The category path begins with "post".

#include "varrow/exception.h"

namespace tarnwick::post {

VARROW_ERROR_CLASS(generic, varrow::exception, "post");
// install.txt could not be read again, or read differently, when the report
// was made from it after its analysis.
VARROW_ERROR_CLASS(log_changed, generic, "log_changed");
// The mail size limit leaves no room for the report's headers and one line
// that says the log was left out.
VARROW_ERROR_CLASS(limit_too_small, generic, "limit_too_small");

}  // namespace tarnwick::post
