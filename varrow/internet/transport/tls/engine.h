#pragma once
// The TLS client of one connection, without any input or output of its own:
// the caller moves the bytes between the engine and the socket, so that the
// socket's time-outs and error tables hold inside TLS as outside it. The
// platform's TLS does the work: OpenSSL on POSIX, Schannel on Windows.

#include <memory>
#include <string>
#include <string_view>

#include "varrow/internet/transport/errors.h"

namespace varrow::internet::transport::tls {

struct settings {
    // Check the server's certificate: its chain against the system's trust
    // store and its names against server_name. Without it any certificate
    // is taken (the connection is encrypted, but the server not
    // authenticated).
    bool verify = false;
    // The server's host name or dotted IPv4 address: sent as the server
    // name indication when it is a host name, and what the certificate must
    // name when verify is set. May be empty without verify.
    std::string server_name;
};

class engine {
public:
    // Prepares a client handshake. Raises handshake_failed when the
    // platform's TLS cannot be set up.
    explicit engine(const settings& wanted);
    // Releases every platform object of the connection; raises nothing.
    ~engine();
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;

    // One step of the handshake: takes the front of incoming (the bytes
    // received since the last step, removed as far as they were used) and
    // appends to outgoing what must be sent now. Returns true once the
    // handshake is complete and, with verify, the certificate accepted;
    // incoming then holds only bytes that follow the handshake. The first
    // call, with nothing received, makes the client's hello. Raises
    // handshake_failed (the description names the cause),
    // certificate_not_trusted or certificate_name_mismatch.
    bool handshake(std::string& incoming, std::string& outgoing);

    // Appends to outgoing the records that carry plain. Only after the
    // handshake. Raises tls_failed.
    void encrypt(std::string_view plain, std::string& outgoing);

    // Takes the whole records at the front of incoming (removed from it) and
    // appends their content to plain; a partial record stays in incoming.
    // Appends to outgoing what the protocol must answer, if anything.
    // Returns false once the server has closed the TLS session. Raises
    // tls_failed for a record that cannot be read.
    bool decrypt(std::string& incoming, std::string& plain, std::string& outgoing);

private:
    struct state;
    std::unique_ptr<state> state_;
};

// True when name is a dotted IPv4 address, which is checked against the
// certificate's IP addresses rather than its host names and is never sent
// as the server name indication.
bool is_ip4_literal(std::string_view name);

}  // namespace varrow::internet::transport::tls
