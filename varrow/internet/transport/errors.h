#pragma once
// Errors of the transports. The connection classes are enclosed in
// tcp::base (see tcp/connection_errors.h) but their category runs through
// "internet.transport" and "connection_failed" only.
#include "varrow/exception.h"

namespace varrow::internet::transport {
VARROW_ERROR_CLASS(generic, varrow::exception, "internet.transport");
VARROW_ERROR_CLASS(operation_interrupted, generic, "operation_interrupted");
VARROW_ERROR_CLASS(not_a_socket, generic, "not_a_socket");
VARROW_ERROR_CLASS(address_in_use, generic, "address_in_use");
VARROW_ERROR_CLASS(address_not_valid, generic, "address_not_valid");
// TLS on a connection (see tls/engine.h): the class itself for a record
// that cannot be read after the handshake, the others for why a handshake
// failed.
VARROW_ERROR_CLASS(tls_failed, generic, "tls_failed");
VARROW_ERROR_CLASS(handshake_failed, tls_failed, "handshake_failed");
VARROW_ERROR_CLASS(certificate_not_trusted, tls_failed, "certificate_not_trusted");
VARROW_ERROR_CLASS(certificate_name_mismatch, tls_failed, "certificate_name_mismatch");
}  // namespace varrow::internet::transport
