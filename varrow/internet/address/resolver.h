#pragma once
// The platform resolver behind ip4, in a neutral form. A failed call raises
// by its call's table: the platform file classifies the status into a
// condition, and the one table of the call (resolver_errors.cpp, the same on
// every platform) maps the condition to a class raised with the call's
// failure text, "GetAddrInfoA() failed" or "GetNameInfoA() failed". A
// condition outside the table raises address::generic with the call's status
// text, "GetAddrInfoA() returned status 0x%.8x" (likewise GetNameInfoA) with
// the platform's status.
#include <cstddef>
#include <string>

#include "varrow/system/handles.h"

namespace varrow::internet::address::resolver {

// The owner of a getaddrinfo result list.
using system::addrinfo_list;

// What a failed getaddrinfo or getnameinfo reported, whatever the platform's
// status for it. A platform without a condition never reports it.
enum class condition {
    not_initialised,       // WSANOTINITIALISED (Winsock only)
    service_not_found,     // WSATYPE_NOT_FOUND, EAI_SERVICE
    host_not_found,        // WSAHOST_NOT_FOUND, EAI_NONAME
    no_data,               // WSANO_DATA, EAI_NODATA
    no_address_in_family,  // EAI_ADDRFAMILY (POSIX only)
    other,                 // any status no table names
};

// The condition the platform's status stands for; other for a status that
// no table names. Raises nothing.
condition classify(long status);

// Resolves host and copies the first AF_INET result of 16 bytes into out
// (16 bytes). Raises as the ip4 constructor documents, and then leaves out
// unchanged.
void first_ip4(const std::string& host, unsigned char* out);

// Reverse lookup with flags, retried with the numeric flag on failure.
// Raises as ip4::host_name documents.
std::string name_of(const unsigned char* raw, std::size_t size, int flags);

// Raises the resolution table's class for a nonzero getaddrinfo status.
[[noreturn]] void raise_resolve_error(long status);
// Raises the reverse lookup table's class for a getnameinfo status; returns
// for 0, which counts as success.
void raise_name_error(long code);

}  // namespace varrow::internet::address::resolver
