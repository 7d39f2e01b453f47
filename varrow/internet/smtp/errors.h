#pragma once
// Errors of the SMTP client. The category segment is "smtp", not a path
// under "internet".
#include "varrow/exception.h"

namespace varrow::internet::smtp {
VARROW_ERROR_CLASS(generic, varrow::exception, "smtp");
VARROW_ERROR_CLASS(temporary_failure, generic, "temporary_failure");
VARROW_ERROR_CLASS(permanent_failure, generic, "permanent_failure");
VARROW_ERROR_CLASS(unreliable_delivery, generic, "unreliable_delivery");
// The TLS policy requires encryption, and the server does not offer
// STARTTLS.
VARROW_ERROR_CLASS(tls_not_offered, generic, "tls_not_offered");
// The message is larger than the limit the server announced with SIZE.
VARROW_ERROR_CLASS(message_too_large, generic, "message_too_large");
}  // namespace varrow::internet::smtp
