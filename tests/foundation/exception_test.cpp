/*
 * Tests the varrow exception tree. Each class reports a dotted category from its place in the tree
 * and keeps the description it was built with. what() is the category followed by the description
 * in square brackets. The cases cover every listed class's category, repeated and copied what()
 * calls, slicing to a base caught by value, zero bytes in a description, base-class handlers, and
 * reading what() through std::exception.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "varrow/coding/errors.h"
#include "varrow/exception.h"
#include "varrow/internet/address/errors.h"
#include "varrow/internet/environment/errors.h"
#include "varrow/internet/smtp/errors.h"
#include "varrow/internet/transport/tcp/tcp.h"
#include "varrow/unicode/errors.h"
#include "varrow/variant.h"

namespace {

// The connection errors are members of the TCP transport class.
namespace tcp = varrow::internet::transport::tcp;

namespace ie = varrow::internet::environment;
namespace ia = varrow::internet::address;
namespace it = varrow::internet::transport;
namespace is = varrow::internet::smtp;

// One row per class: the expected category and a function that throws that class, so different
// types share one table.
struct category_case {
    const char* expected;
    std::function<void()> raise;
};

// The throw is deferred into a function so the loop can catch every row as varrow::exception;
// every row uses the description "d".
template <typename E>
std::function<void()> raiser() {
    return [] { throw E("d"); };
}

TEST(ExceptionTree, EveryClassHasItsCategory) {
    const category_case cases[] = {
        {"", raiser<varrow::exception>()},
        {"internet.environment", raiser<ie::generic>()},
        {"internet.environment.subsystem_not_ready", raiser<ie::subsystem_not_ready>()},
        {"internet.environment.subsystem_failed", raiser<ie::subsystem_failed>()},
        {"internet.environment.version_not_supported", raiser<ie::version_not_supported>()},
        {"smtp", raiser<is::generic>()},
        {"smtp.temporary_failure", raiser<is::temporary_failure>()},
        {"smtp.permanent_failure", raiser<is::permanent_failure>()},
        {"smtp.unreliable_delivery", raiser<is::unreliable_delivery>()},
        {"internet.address", raiser<ia::generic>()},
        {"internet.address.invalid_address_format", raiser<ia::invalid_address_format>()},
        {"internet.address.host_not_found", raiser<ia::host_not_found>()},
        {"internet.address.service_not_found", raiser<ia::service_not_found>()},
        {"internet.transport", raiser<it::generic>()},
        {"internet.transport.operation_interrupted", raiser<it::operation_interrupted>()},
        {"internet.transport.not_a_socket", raiser<it::not_a_socket>()},
        {"internet.transport.address_in_use", raiser<it::address_in_use>()},
        {"internet.transport.address_not_valid", raiser<it::address_not_valid>()},
        {"internet.transport.connection_failed", raiser<tcp::base::connection_failed>()},
        {"internet.transport.connection_failed.connection_aborted", raiser<tcp::base::connection_aborted>()},
        {"internet.transport.connection_failed.connection_closed", raiser<tcp::base::connection_closed>()},
        {"internet.transport.connection_failed.connection_refused", raiser<tcp::base::connection_refused>()},
        {"internet.transport.connection_failed.connection_reset", raiser<tcp::base::connection_reset>()},
        {"internet.transport.connection_failed.connection_timed_out", raiser<tcp::base::connection_timed_out>()},
        {"internet.transport.connection_failed.network_unreachable", raiser<tcp::base::network_unreachable>()},
        {"internet.transport.connection_failed.host_unreachable", raiser<tcp::base::host_unreachable>()},
        {"translate", raiser<varrow::coding::translate::generic>()},
        {"translate.invalid_codeword", raiser<varrow::coding::translate::invalid_codeword>()},
        {"variant", raiser<varrow::variant::generic>()},
        {"unicode", raiser<varrow::unicode::generic>()},
        {"unicode.out_of_memory", raiser<varrow::unicode::out_of_memory>()},
        {"unicode.invalid_codepage", raiser<varrow::unicode::invalid_codepage>()},
        {"unicode.unmappable_character", raiser<varrow::unicode::unmappable_character>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        try {
            // If raise() returns, FAIL() ends the case; otherwise the catch checks all three
            // texts.
            c.raise();
            FAIL() << "nothing raised";
        } catch (const varrow::exception& e) {
            EXPECT_STREQ(e.category(), c.expected);
            EXPECT_STREQ(e.description(), "d");
            // For example, host_not_found gives "internet.address.host_not_found[d]".
            EXPECT_EQ(std::string(e.what()), std::string(c.expected) + "[d]");
        }
    }
}

TEST(ExceptionTree, WhatOfExamples) {
    EXPECT_STREQ(tcp::base::connection_refused("connect() failed").what(),
                 "internet.transport.connection_failed.connection_refused[connect() failed]");
    EXPECT_STREQ(varrow::unicode::invalid_codepage("").what(), "unicode.invalid_codepage[]");
    EXPECT_STREQ(varrow::exception("OpenMutex returned 0x00000005").what(), "[OpenMutex returned 0x00000005]");
    // An empty description still gets its brackets, and the root class puts nothing before them.
    EXPECT_STREQ(varrow::exception("").what(), "[]");
    EXPECT_STREQ(varrow::variant::generic("as_integer() failed").what(), "variant[as_integer() failed]");
}

TEST(ExceptionTree, WhatTwiceGivesEqualTexts) {
    is::permanent_failure e("550 no such user");
    // The first result is copied into a std::string before the second call, so the comparison
    // checks the text and not the pointer.
    const std::string first = e.what();
    EXPECT_EQ(first, e.what());
    EXPECT_EQ(first, "smtp.permanent_failure[550 no such user]");
}

TEST(ExceptionTree, CopiesCarryAllTexts) {
    tcp::base::connection_reset original("recv() failed");
    (void)original.what();
    const tcp::base::connection_reset copy(original);
    EXPECT_STREQ(copy.what(), original.what());
    EXPECT_STREQ(copy.description(), "recv() failed");
    EXPECT_STREQ(copy.category(), original.category());

    // Caught by value through a base keeps the derived texts: the copy
    // slices the class but not the category.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcatch-value"
    try {
        throw tcp::base::connection_timed_out("recv() failed");
    } catch (it::generic caught) {
        EXPECT_STREQ(caught.category(), "internet.transport.connection_failed.connection_timed_out");
        EXPECT_STREQ(caught.what(), "internet.transport.connection_failed.connection_timed_out[recv() failed]");
    }
#pragma GCC diagnostic pop
}

TEST(ExceptionTree, ZeroBytesInDescriptionAreKept) {
    const std::string d("a\0b", 3);
    varrow::exception e(d);
    EXPECT_EQ(std::string(e.description(), 1), "a");  // as a C text it ends at the zero
    // All bytes stay in the description and in what(), up to the
    // terminating zero after them; copies carry them too.
    EXPECT_EQ(std::string(e.description(), d.size() + 1), std::string("a\0b\0", 4));
    // Six bytes: the opening bracket, the three description bytes, the closing bracket and the
    // terminating zero.
    const std::string what("[a\0b]\0", 6);
    EXPECT_EQ(std::string(e.what(), what.size()), what);
    const varrow::exception copy(e);
    EXPECT_EQ(std::string(copy.description(), d.size() + 1), std::string("a\0b\0", 4));
    EXPECT_EQ(std::string(copy.what(), what.size()), what);
}

TEST(ExceptionTree, HandlersChooseByClass) {
    // Returns true only when it::generic catches the exception; any other class falls into
    // catch(...).
    auto caught_by_transport = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const it::generic&) {
            return true;
        } catch (...) {
            return false;
        }
        // Reached only when f returns without throwing.
        return false;
    };
    EXPECT_TRUE(caught_by_transport(raiser<tcp::base::connection_failed>()));
    EXPECT_TRUE(caught_by_transport(raiser<tcp::base::host_unreachable>()));
    EXPECT_TRUE(caught_by_transport(raiser<it::operation_interrupted>()));
    EXPECT_TRUE(caught_by_transport(raiser<it::not_a_socket>()));
    EXPECT_TRUE(caught_by_transport(raiser<it::address_in_use>()));
    EXPECT_TRUE(caught_by_transport(raiser<it::address_not_valid>()));
    // Environment and address errors are siblings of the transport classes, not below them, so the
    // transport handler lets them pass.
    EXPECT_FALSE(caught_by_transport(raiser<ie::subsystem_not_ready>()));
    EXPECT_FALSE(caught_by_transport(raiser<ie::subsystem_failed>()));
    EXPECT_FALSE(caught_by_transport(raiser<ia::host_not_found>()));

    try {
        throw is::temporary_failure("421 busy");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "smtp.temporary_failure[421 busy]");
    }
}

}  // namespace
