#pragma once
// The SMTP client: reading server replies, and one complete mail
// transaction that hands one message to one recipient.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "varrow/internet/address/address.h"
#include "varrow/internet/smtp/errors.h"
#include "varrow/internet/transport/tcp/tcp.h"

namespace varrow::internet::smtp {

// The text after the code and its separator of each reply line.
using reply_texts = std::vector<std::string>;
// A message in its wire form, one element per line, without line ends.
// The same type as the lines a message2::message makes, so they are sent
// without a copy.
using message_lines = std::vector<std::string>;

// Milliseconds that every wait for server data may last.
inline constexpr std::uint32_t receive_timeout = 30000;
// Milliseconds that a send may wait for the server to take any byte.
inline constexpr std::uint32_t send_timeout = 30000;
// Milliseconds that the connection may take to be made.
inline constexpr std::uint32_t connect_timeout = 30000;
// Most continuation lines' texts a reply may collect, its last line aside.
inline constexpr std::size_t max_reply_texts = 128;

// Reads one whole reply into texts (emptied first) and returns its code.
// Raises temporary_failure / permanent_failure with the last line when it
// begins with "4" / "5"; generic with "Bad response: ", "Invalid
// character: " or "Excess response: " and the offending line for a
// malformed reply; transport errors pass unchanged. After a raise texts
// hold what was collected up to the failing line.
std::int32_t read_reply(transport::tcp::base& transport, reply_texts& texts);

// Writes the command line, then reads its reply as read_reply does.
std::int32_t send_command(transport::tcp::base& transport, reply_texts& texts, const std::string& command);

// What the server's EHLO reply announced.
struct server_extensions {
    bool starttls = false;
    // SIZE was announced, with or without a limit.
    bool size = false;
    // The announced maximum message size; nullopt when SIZE is absent or
    // gives no limit (no value, 0, or no number that fits 64 bits).
    std::optional<std::uint64_t> size_limit;
    bool operator==(const server_extensions&) const = default;
};

// Reads the keywords of an EHLO reply's texts: every text after the first
// (the server's name and greeting) begins with a keyword, matched without
// regard to case. Takes any bytes; raises nothing but std::bad_alloc.
server_extensions read_extensions(const reply_texts& ehlo_reply);

// The size of a message as SIZE counts it: the octets of every line plus
// CR LF each, before dot-stuffing.
std::uint64_t message_size(const message_lines& lines);

// Gives the message's lines once the server is known: called once per
// transaction, after the (final) EHLO and before MAIL FROM. The lines must
// stay valid until send_mail returns.
using message_source = std::function<const message_lines&(const server_extensions&)>;

// When the client encrypts the connection with STARTTLS.
enum class tls_policy {
    // Never: the dialogue of a client without TLS.
    off,
    // Whenever the server offers STARTTLS, without checking its certificate
    // (encryption against listeners, not authentication). A server that
    // offers none, or refuses the STARTTLS command, gets the message in
    // clear.
    opportunistic,
    // Always: no STARTTLS offered raises tls_not_offered before MAIL FROM,
    // and the certificate must chain to the system's trust store and name
    // the server (mail_options::server_name).
    required,
};

// What a caller may choose about one mail transaction.
struct mail_options {
    // Milliseconds that every wait for server data may last.
    std::uint32_t receive_timeout_ms = receive_timeout;
    // Milliseconds that a send may wait for the server to take any byte.
    std::uint32_t send_timeout_ms = send_timeout;
    // Milliseconds that making the connection may take.
    std::uint32_t connect_timeout_ms = connect_timeout;
    tls_policy tls = tls_policy::opportunistic;
    // The mail host's name as its certificate must show it (required) and
    // as the server name indication; empty: the server address's dotted
    // form.
    std::string server_name{};
    // Announce the message's size in MAIL FROM (SIZE=) when the server
    // knows SIZE, and refuse to send a message above its limit. Without it
    // the server's SIZE is ignored, as by a client that does not know it.
    bool announce_size = true;
    // When given, the transaction gives up once *stop is true (set by
    // another thread or a signal handler): within about a tenth of a
    // second every wait ends, and send_mail raises as for a transport
    // error, operation_interrupted with "<call>() stopped" (during the
    // delivery temporary_failure, at QUIT unreliable_delivery, with that
    // description). A name lookup made before send_mail is not covered.
    const std::atomic<bool>* stop = nullptr;
    // Called on the calling thread after every send with the bytes it took
    // (see transport::tcp::base::on_sent); empty: nothing is called.
    std::function<void(std::size_t)> on_sent{};
};

// Connects to server, greets with client_name (EHLO, HELO after a 5xx
// answer), encrypts the connection as options.tls says (STARTTLS, the
// handshake, EHLO again), takes the message from source, delivers it from
// sender to recipient, and says QUIT. Returns only when the server accepted
// the message and answered QUIT. Raises the transport's class for a failed
// open, connect (connection_timed_out when it outlasts the connect
// time-out) or time-out option and for transport errors during the
// greeting and the TLS handshake (handshake_failed,
// certificate_not_trusted, certificate_name_mismatch among them);
// tls_not_offered when TLS is required and not offered; message_too_large
// before MAIL FROM when the message exceeds the server's SIZE limit; the
// SMTP classes for 4xx and 5xx replies and malformed ones;
// temporary_failure with the transport error's description for transport
// errors from RSET to the final "." (a send time-out gives "send() timed
// out", a receive time-out "recv() failed"); and unreliable_delivery for
// a transport error at QUIT. Whatever source raises passes unchanged. The
// socket library must be started.
void send_mail(const std::string& client_name, const address::ip4& server, const std::string& recipient,
               const std::string& sender, const message_source& source, const mail_options& options = {});
// The same with fixed lines.
void send_mail(const std::string& client_name, const address::ip4& server, const std::string& recipient,
               const std::string& sender, const message_lines& lines, const mail_options& options = {});

// The greeting, then hello. Returns what the EHLO reply announced.
server_extensions greet(const std::string& client_name, transport::tcp::base& transport, reply_texts& texts);
// EHLO, or HELO when EHLO draws a 5xx reply (which announces nothing).
// Returns what the EHLO reply announced.
server_extensions hello(const std::string& client_name, transport::tcp::base& transport, reply_texts& texts);
// STARTTLS and, on its go-ahead, the TLS handshake. Returns false, with
// the connection still in clear, when the server refuses the command and
// policy is opportunistic; raises what the reply or the handshake raises
// otherwise.
bool start_tls(transport::tcp::raw& transport, tls_policy policy, const std::string& server_name);
// RSET, MAIL FROM (with " SIZE=<n>" when size is given), RCPT TO, DATA,
// the dot-stuffed lines and ".". Transport errors become temporary_failure
// with their description.
void deliver(const std::string& sender, transport::tcp::base& transport, const std::string& recipient,
             const message_lines& lines, std::optional<std::uint64_t> size = std::nullopt);
// QUIT; a transport error becomes unreliable_delivery with its description.
void quit(transport::tcp::base& transport);

}  // namespace varrow::internet::smtp
