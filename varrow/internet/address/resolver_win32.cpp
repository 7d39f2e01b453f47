#include <cstring>

#include "varrow/internet/address/errors.h"
#include "varrow/internet/address/resolver.h"
#include "varrow/system/win32.h"

namespace varrow::system {

void addrinfo_traits::close(value_type list) noexcept { freeaddrinfo(list); }

}  // namespace varrow::system

namespace varrow::internet::address::resolver {

#include "varrow/internet/address/resolver_calls.inc"

// getaddrinfo and getnameinfo report Winsock codes here (the EAI names are
// aliases of them).
condition classify(long status) {
    switch (status) {
    case WSANOTINITIALISED: return condition::not_initialised;
    case WSATYPE_NOT_FOUND: return condition::service_not_found;
    case WSAHOST_NOT_FOUND: return condition::host_not_found;
    case WSANO_DATA: return condition::no_data;
    default: return condition::other;
    }
}

}  // namespace varrow::internet::address::resolver
