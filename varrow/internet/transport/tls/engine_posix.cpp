// The TLS client on OpenSSL. The connection reads from and writes to two
// memory buffers (BIOs); the transport carries their bytes over its socket.

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>

#include "varrow/internet/transport/tls/engine.h"

namespace varrow::internet::transport::tls {

namespace {

struct context_free {
    void operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }
};
struct connection_free {
    void operator()(SSL* connection) const noexcept { SSL_free(connection); }
};

// "<call>() failed: " and the reason of the oldest error OpenSSL queued (or
// of what SSL_get_error said); empties the thread's error queue.
std::string failure_text(const char* call, int ssl_error = SSL_ERROR_SSL) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = std::string(call) + "() failed";
    if (code != 0) {
        const char* reason = ERR_reason_error_string(code);
        text += ": ";
        text += reason != nullptr ? reason : "error " + std::to_string(code);
    } else if (ssl_error == SSL_ERROR_SYSCALL || ssl_error == SSL_ERROR_ZERO_RETURN) {
        text += ": the server ended the session";
    }
    return text;
}

// Moves everything the connection wrote into its output buffer to out.
void drain(BIO* buffer, std::string& out) {
    std::array<char, 16384> chunk;
    for (;;) {
        const int count = BIO_read(buffer, chunk.data(), static_cast<int>(chunk.size()));
        if (count <= 0) return;
        out.append(chunk.data(), static_cast<std::size_t>(count));
    }
}

// Hands the received bytes to the connection's input buffer, which keeps
// what a step does not use yet.
void feed(BIO* buffer, std::string& in) {
    std::string_view left = in;
    while (!left.empty()) {
        const int count = BIO_write(buffer, left.data(), static_cast<int>(std::min<std::size_t>(left.size(), 1 << 30)));
        if (count <= 0) throw tls_failed(failure_text("BIO_write"));
        left.remove_prefix(static_cast<std::size_t>(count));
    }
    in.clear();
}

}  // namespace

struct engine::state {
    std::unique_ptr<SSL_CTX, context_free> context;
    std::unique_ptr<SSL, connection_free> connection;
    // Both owned by the connection.
    BIO* received = nullptr;
    BIO* to_send = nullptr;
    bool verify = false;
};

engine::engine(const settings& wanted) : state_(std::make_unique<state>()) {
    state& s = *state_;
    ERR_clear_error();
    s.context.reset(SSL_CTX_new(TLS_client_method()));
    if (!s.context) throw handshake_failed(failure_text("SSL_CTX_new"));
    s.verify = wanted.verify;
    if (wanted.verify) {
        // The system's trust store (SSL_CERT_FILE and SSL_CERT_DIR may name
        // another, as for every OpenSSL program).
        if (SSL_CTX_set_default_verify_paths(s.context.get()) != 1)
            throw handshake_failed(failure_text("SSL_CTX_set_default_verify_paths"));
        SSL_CTX_set_verify(s.context.get(), SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(s.context.get(), SSL_VERIFY_NONE, nullptr);
    }
    s.connection.reset(SSL_new(s.context.get()));
    if (!s.connection) throw handshake_failed(failure_text("SSL_new"));
    s.received = BIO_new(BIO_s_mem());
    s.to_send = BIO_new(BIO_s_mem());
    if (s.received == nullptr || s.to_send == nullptr) {
        BIO_free(s.received);
        BIO_free(s.to_send);
        throw handshake_failed(failure_text("BIO_new"));
    }
    SSL_set_bio(s.connection.get(), s.received, s.to_send);
    SSL_set_connect_state(s.connection.get());
    const bool numeric = is_ip4_literal(wanted.server_name);
    if (!wanted.server_name.empty() && !numeric &&
        SSL_set_tlsext_host_name(s.connection.get(), wanted.server_name.c_str()) != 1)
        throw handshake_failed(failure_text("SSL_set_tlsext_host_name"));
    if (wanted.verify) {
        X509_VERIFY_PARAM* check = SSL_get0_param(s.connection.get());
        const int named = numeric ? X509_VERIFY_PARAM_set1_ip_asc(check, wanted.server_name.c_str())
                                  : X509_VERIFY_PARAM_set1_host(check, wanted.server_name.c_str(), 0);
        if (wanted.server_name.empty() || named != 1)
            throw handshake_failed("No server name to check the certificate against: " + wanted.server_name);
    }
}

engine::~engine() = default;

bool engine::handshake(std::string& incoming, std::string& outgoing) {
    state& s = *state_;
    feed(s.received, incoming);
    ERR_clear_error();
    const int result = SSL_do_handshake(s.connection.get());
    drain(s.to_send, outgoing);
    if (result == 1) return true;
    const int error = SSL_get_error(s.connection.get(), result);
    if (error == SSL_ERROR_WANT_READ) return false;
    // A rejected certificate fails the handshake; its own reason is the one
    // worth telling.
    const long checked = SSL_get_verify_result(s.connection.get());
    if (s.verify && checked != X509_V_OK) {
        ERR_clear_error();
        const std::string reason = X509_verify_cert_error_string(checked);
        if (checked == X509_V_ERR_HOSTNAME_MISMATCH || checked == X509_V_ERR_IP_ADDRESS_MISMATCH)
            throw certificate_name_mismatch(reason);
        throw certificate_not_trusted(reason);
    }
    throw handshake_failed(failure_text("SSL_do_handshake", error));
}

void engine::encrypt(std::string_view plain, std::string& outgoing) {
    state& s = *state_;
    while (!plain.empty()) {
        ERR_clear_error();
        const int count = SSL_write(s.connection.get(), plain.data(),
                                    static_cast<int>(std::min<std::size_t>(plain.size(), 1 << 30)));
        if (count <= 0) throw tls_failed(failure_text("SSL_write", SSL_get_error(s.connection.get(), count)));
        plain.remove_prefix(static_cast<std::size_t>(count));
        drain(s.to_send, outgoing);
    }
}

bool engine::decrypt(std::string& incoming, std::string& plain, std::string& outgoing) {
    state& s = *state_;
    feed(s.received, incoming);
    std::array<char, 16384> chunk;
    for (;;) {
        ERR_clear_error();
        const int count = SSL_read(s.connection.get(), chunk.data(), static_cast<int>(chunk.size()));
        if (count > 0) {
            plain.append(chunk.data(), static_cast<std::size_t>(count));
            continue;
        }
        const int error = SSL_get_error(s.connection.get(), count);
        // Post-handshake messages may want an answer (a key update).
        drain(s.to_send, outgoing);
        if (error == SSL_ERROR_WANT_READ) return true;
        if (error == SSL_ERROR_ZERO_RETURN) return false;
        throw tls_failed(failure_text("SSL_read", error));
    }
}

}  // namespace varrow::internet::transport::tls
