#pragma once
// Reports that could not be sent, kept in the user's folder (kept_folder)
// and sent by a later run. What is kept is the message exactly as it was to
// go out; a later run sends those lines unchanged.
//
// Bounds: at most kept_reports_max_count reports and kept_reports_max_bytes
// of files together, none older than kept_reports_max_age_seconds, none
// tried more than kept_report_max_attempts times; the oldest go first. A
// file in the folder that is not a whole kept report of a known version is
// ignored and left where it is.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick::post {

inline constexpr std::size_t kept_reports_max_count = 10;
inline constexpr std::uint64_t kept_reports_max_bytes = 50ull * 1024 * 1024;
inline constexpr std::int64_t kept_reports_max_age_seconds = 30ll * 24 * 60 * 60;
inline constexpr std::uint32_t kept_report_max_attempts = 5;

// True when a failed send may succeed later without anything changed on
// this machine: no connection or name lookup, a time-out, a connection
// lost or stopped, a 4xx reply. False for a refusal that will stand (5xx,
// a message above the server's size, TLS that fails or is missing), for a
// server that already took the message (a failure at QUIT) and for errors
// that are not the sending's.
bool failure_may_pass(const std::exception& error) noexcept;

// Keeps `lines` as a new report (kept now, one attempt made), creating the
// folder when needed, then drops what the bounds exceed when no other run
// holds the folder. True when the report is in the folder afterwards.
// Raises nothing.
bool keep_report(const std::vector<std::string>& lines) noexcept;

// Sends a message's lines; raises what the sending raises.
using kept_report_sender = std::function<void(const std::vector<std::string>&)>;

// Sends what is kept, oldest first, each at most once, through `send`, and
// deletes each report that is sent, that a server refuses for good, or that
// has used its attempts. After a failure that may pass the rest wait for a
// later run (the server is not taking reports now). Does nothing, and
// creates nothing, when no report is kept; skips the whole step while
// another run holds the folder. Raises nothing.
void send_kept_reports(const kept_report_sender& send) noexcept;

}  // namespace tarnwick::post
