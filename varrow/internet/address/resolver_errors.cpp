// The one error table per resolver call. The platform files only classify
// their statuses (classify); which class a condition raises is decided here
// alone, so a condition added to a table holds on every platform.

#include "varrow/internet/address/errors.h"
#include "varrow/internet/address/resolver.h"
#include "varrow/internet/environment/errors.h"
#include "varrow/internet/error_table.h"

namespace varrow::internet::address::resolver {

namespace {

using row = error_table::row<condition>;
using error_table::raise_as;

// Name resolution takes a socket library that was never started for one
// that is not ready (the transport calls say it failed).
constexpr row resolve_table[] = {
    {condition::not_initialised, raise_as<environment::subsystem_not_ready>},
    {condition::service_not_found, raise_as<service_not_found>},
    {condition::host_not_found, raise_as<host_not_found>},
    {condition::no_data, raise_as<host_not_found>},
    // The host exists but has no address of the family asked for.
    {condition::no_address_in_family, raise_as<host_not_found>},
};

constexpr row name_table[] = {
    {condition::not_initialised, raise_as<environment::subsystem_not_ready>},
    {condition::host_not_found, raise_as<host_not_found>},
    {condition::no_data, raise_as<host_not_found>},
};

}  // namespace

void raise_resolve_error(long status) {
    error_table::raise_by<generic>(resolve_table, classify(status), "GetAddrInfoA", status);
    // No row of the resolution table counts as success; should one ever,
    // the lookup has still failed.
    throw generic(error_table::status_text("GetAddrInfoA", status));
}

void raise_name_error(long code) {
    if (code == 0) return;
    error_table::raise_by<generic>(name_table, classify(code), "GetNameInfoA", code);
}

}  // namespace varrow::internet::address::resolver
