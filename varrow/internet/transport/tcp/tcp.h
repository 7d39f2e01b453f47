#pragma once
// A TCP byte stream with an output and an input queue, and its plain kind
// that sends and receives directly on the socket.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "varrow/internet/transport/tcp/connection_errors.h"
#include "varrow/internet/transport/tls/engine.h"
#include "varrow/internet/transport/transport.h"

namespace varrow::internet::transport::tcp {

class base : public transport::base {
public:
    VARROW_TCP_CONNECTION_ERRORS;

    // Bytes asked of the socket by one receive.
    static constexpr std::size_t chunk_size = 8192;
    // A line longer than this (without its line end) raises from read_line.
    // SMTP allows 512 octets per reply line; the limit only keeps a peer that
    // never ends its line from exhausting memory.
    static constexpr std::size_t max_line_length = 65536;

    base() = default;
    // Empties both queues without sending anything, then closes the socket.
    ~base() override;

    // Creates a stream socket of the family in the address's first two
    // bytes. Raises by the socket table: environment::subsystem_not_ready /
    // subsystem_failed with "socket() failed", or generic with "socket()
    // returned status 0x%.8x". Opening twice would lose the first socket.
    void open(const address::ip4& address) override;

    // Connects the socket; blocks for at most timeout_ms milliseconds, or
    // with the platform's own time-out when it is 0. Raises by the connect
    // table with "connect() failed" (connection_refused, host_unreachable,
    // network_unreachable, address_in_use, ...), and connection_timed_out
    // with "connect() timed out" when the time ran out.
    void connect_to(const address::ip4& address, std::uint32_t timeout_ms = 0);

    // From now on a send that takes nothing for timeout_ms milliseconds
    // raises connection_timed_out with "send() timed out"; 0 (the start)
    // lets sends wait without end. Raises nothing.
    void set_send_timeout(std::uint32_t timeout_ms) { send_timeout_ms_ = timeout_ms; }
    // Sets the socket's receive time-out (SO_RCVTIMEO): a receive that gets
    // nothing for timeout_ms milliseconds raises connection_timed_out with
    // "recv() failed". Raises as raise_option_error when the platform
    // refuses it.
    void set_receive_timeout(std::uint32_t timeout_ms);

    // From now on, once *stop is true (set by another thread or a signal
    // handler), every wait of this transport (connect_to, sending,
    // receiving, the TLS handshake) ends within about
    // socket_calls::stop_check_ms by raising operation_interrupted with
    // "<call>() stopped". The flag must outlive the transport's use; null
    // (the start) watches nothing.
    void watch_stop(socket_calls::stop_flag stop) { stop_ = stop; }
    // From now on `sent` is called after every send call that took bytes,
    // with their count, on the thread that sends: the bytes on the wire
    // (TLS records once TLS runs), commands and message alike. Empty (the
    // start): nothing is called.
    void on_sent(std::function<void(std::size_t)> sent) { on_sent_ = std::move(sent); }

    // Appends the text and CR LF to the output queue, then flushes. Raises
    // what flush raises.
    void write_line(std::string_view text);
    // Appends the text to the output queue, then flushes. Raises what flush
    // raises.
    void write(std::string_view text);

    // Replaces text with the next line of the input stream, without its line
    // end, filling as often as needed. CR, LF, CR LF and LF CR end one line
    // (also when the pair is split between receives); CR CR and LF LF end
    // two. Returns without waiting for more after a line that ends in LF.
    // Raises what fill raises (connection_closed with "recv() failed" when
    // the peer closes), or transport::generic with "Line too long" beyond
    // max_line_length; either way the partial line stays queued.
    void read_line(std::string& text);

    // One receive of up to length bytes; returns at least 1. Raises by the
    // receive table with "recv() failed"; connection_closed when the peer
    // has closed.
    std::size_t receive(char* buffer, std::size_t length);
    // Sends all bytes, in as many sends as needed. Raises by the send table
    // with "send() failed" ("send() timed out" for the send time-out);
    // connection_closed when a send takes nothing.
    void send_all(const char* buffer, std::size_t length);

    // Raises the setsockopt table's class for the current socket error code
    // (not_a_socket, environment::subsystem_not_ready / subsystem_failed
    // with "setsockopt() failed", or generic with "setsockopt() returned
    // status 0x%.8x"), after a setsockopt on this transport's socket failed.
    [[noreturn]] void raise_option_error() const;

    // Sends what the output queue holds and empties it, also when sending
    // fails. Raises as send_all.
    virtual void flush() = 0;
    // Appends at least one received byte to the back of the input queue, or
    // raises as receive and leaves the queue as it was.
    virtual void fill() = 0;

protected:
    // Bytes written and not yet sent.
    std::deque<char> output_queue_;
    // Bytes received and not yet consumed, taken from the front.
    std::deque<char> input_queue_;

private:
    // CR when the last line ended with an LF that was the last byte
    // received: a CR arriving first belongs to that line end.
    char pending_pair_byte_ = 0;
    std::uint32_t send_timeout_ms_ = 0;
    std::uint32_t receive_timeout_ms_ = 0;
    socket_calls::stop_flag stop_ = nullptr;
    std::function<void(std::size_t)> on_sent_;
};

// flush and fill directly on the socket, or, once start_tls has run,
// through TLS.
class raw : public base {
public:
    raw() = default;
    ~raw() override;

    // Runs a TLS client handshake on the connected socket, after which
    // flush and fill encrypt and decrypt. The input queue must be empty:
    // bytes the server sent before the handshake would otherwise pass for
    // protected ones. Raises handshake_failed (also for such bytes and for a
    // server that closes the connection during the handshake),
    // certificate_not_trusted, certificate_name_mismatch, and the socket's
    // errors (time-outs, resets) unchanged. After a raise the transport is
    // only fit to be closed.
    void start_tls(const tls::settings& wanted);
    // True once start_tls has succeeded.
    bool secured() const { return tls_ != nullptr; }

    // Empties the queue into one buffer before sending it (encrypted once
    // TLS runs), so bytes whose sending fails are not kept.
    void flush() override;
    // One receive of up to chunk_size bytes; through TLS, as many as it
    // takes to give at least one byte of plain text. A server that ends the
    // TLS session raises connection_closed with "recv() failed", as a
    // closed connection does; a record that cannot be read raises
    // tls_failed.
    void fill() override;

private:
    // Receives up to chunk_size bytes and appends them to bytes.
    void receive_into(std::string& bytes);

    std::unique_ptr<tls::engine> tls_;
    // Received bytes that TLS has not turned into plain text yet.
    std::string tls_received_;
};

}  // namespace varrow::internet::transport::tcp
