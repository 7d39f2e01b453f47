#pragma once
// Every kind of operating-system handle that the library owns, each as a
// scoped_handle under a name of its own. The value types are portable
// (integers and pointers); close(), and invalid() where it differs between
// the platforms, are defined by the platform file that makes the handle.

#include <cstdint>

#include "varrow/system/scoped_handle.h"

struct addrinfo;  // the platform's getaddrinfo result (Winsock and POSIX)

namespace varrow::system {

// An open file: a Windows HANDLE (none: INVALID_HANDLE_VALUE) or a POSIX
// descriptor (none: -1). close() is CloseHandle / close (file_*.cpp).
struct file_handle_traits {
    using value_type = std::intptr_t;
    static constexpr value_type invalid() noexcept { return -1; }
    static void close(value_type h) noexcept;
};
using file_handle = scoped_handle<file_handle_traits>;

// The machine-wide named mutex: a Windows mutex HANDLE (none: 0) or the
// POSIX lock file's descriptor (none: -1). close() is CloseHandle / close
// (real_mutex_*.cpp).
struct named_mutex_traits {
    using value_type = std::intptr_t;
    static value_type invalid() noexcept;
    static void close(value_type h) noexcept;
};
using named_mutex_handle = scoped_handle<named_mutex_traits>;

// A started child process: a Windows process HANDLE or a POSIX process id;
// none: 0. close() is CloseHandle on Windows and nothing on POSIX
// (child_process_*.cpp).
struct process_traits {
    using value_type = std::intptr_t;
    static constexpr value_type invalid() noexcept { return 0; }
    static void close(value_type process) noexcept;
};
using process_handle = scoped_handle<process_traits>;

// A thread of this process on Windows: its HANDLE from CreateThread; none:
// null. close() is CloseHandle (thread_win32.cpp).
struct thread_handle_traits {
    using value_type = void*;
    static constexpr value_type invalid() noexcept { return nullptr; }
    static void close(value_type h) noexcept;
};
using thread_handle = scoped_handle<thread_handle_traits>;

// A folder being listed: a FindFirstFileA HANDLE (none:
// INVALID_HANDLE_VALUE) or a POSIX DIR* (none: null). close() is FindClose /
// closedir (directory_listing_*.cpp).
struct folder_listing_traits {
    using value_type = void*;
    static value_type invalid() noexcept;
    static void close(value_type listing) noexcept;
};
using folder_listing_handle = scoped_handle<folder_listing_traits>;

// An open registry key on Windows (an HKEY); none: null. close() is
// RegCloseKey (user_value_win32.cpp).
struct registry_key_traits {
    using value_type = void*;
    static constexpr value_type invalid() noexcept { return nullptr; }
    static void close(value_type key) noexcept;
};
using registry_key = scoped_handle<registry_key_traits>;

// A getaddrinfo result list; none: null. close() is freeaddrinfo
// (internet/address/resolver_calls.inc).
struct addrinfo_traits {
    using value_type = ::addrinfo*;
    static constexpr value_type invalid() noexcept { return nullptr; }
    static void close(value_type list) noexcept;
};
using addrinfo_list = scoped_handle<addrinfo_traits>;

// One successful start of the Windows socket library (WSAStartup): true
// while started. close() is WSACleanup (internet/environment/
// environment_win32.cpp).
struct socket_library_traits {
    using value_type = bool;
    static constexpr value_type invalid() noexcept { return false; }
    static void close(value_type) noexcept;
};
using socket_library = scoped_handle<socket_library_traits>;

}  // namespace varrow::system
