/*
 * POSIX side of the resolver: frees getaddrinfo lists with freeaddrinfo, includes the shared call
 * code, and maps EAI statuses to the portable conditions that the shared error tables turn into
 * exceptions.
 */
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "varrow/internet/address/errors.h"
#include "varrow/internet/address/resolver.h"

namespace varrow::system {

void addrinfo_traits::close(value_type list) noexcept { freeaddrinfo(list); }

}  // namespace varrow::system

namespace varrow::internet::address::resolver {

#include "varrow/internet/address/resolver_calls.inc"

// Any other status becomes other, which raises generic with the status text.
condition classify(long status) {
    switch (status) {
    case EAI_NONAME: return condition::host_not_found;
    case EAI_NODATA: return condition::no_data;
    case EAI_ADDRFAMILY: return condition::no_address_in_family;
    case EAI_SERVICE: return condition::service_not_found;
    // The resolver needs no start-up here, so nothing stands for
    // not_initialised.
    default: return condition::other;
    }
}

}  // namespace varrow::internet::address::resolver
