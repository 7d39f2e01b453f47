// The TLS client on Schannel, through SSPI (secur32), with the certificate
// checked by the system's chain engine (crypt32). Schannel works on buffers
// alone, so the transport carries the bytes over its socket.

#include "varrow/system/win32.h"
// After windows.h: the SSPI headers need its types.
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "varrow/internet/transport/tls/engine.h"
#include "varrow/text.h"

namespace varrow::internet::transport::tls {

namespace {

constexpr ULONG request_flags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_MANUAL_CRED_VALIDATION;

// "<call>() returned status 0x%.8x", and the system's text for the status
// where it has one, so that the box names the cause.
std::string status_text(const char* call, unsigned long status) {
    std::string text = format_text("%s() returned status 0x%.8lx", call, status);
    char* message = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, status, 0, reinterpret_cast<char*>(&message), 0, nullptr);
    if (length > 0 && message != nullptr) {
        std::string said(message, length);
        while (!said.empty() && (said.back() == '\r' || said.back() == '\n' || said.back() == ' ')) said.pop_back();
        if (!said.empty()) text += ": " + said;
    }
    if (message != nullptr) LocalFree(message);
    return text;
}

// The credentials of the connection: no client certificate, and no check
// of the server's inside Schannel (ours follows the handshake).
class credentials {
public:
    credentials() {
        SCHANNEL_CRED wanted{};
        wanted.dwVersion = SCHANNEL_CRED_VERSION;
        wanted.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        char package[] = UNISP_NAME_A;
        const SECURITY_STATUS status = AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr,
                                                                 &wanted, nullptr, nullptr, &handle_, nullptr);
        if (status != SEC_E_OK) throw handshake_failed(status_text("AcquireCredentialsHandle", status));
    }
    ~credentials() { FreeCredentialsHandle(&handle_); }
    credentials(const credentials&) = delete;
    credentials& operator=(const credentials&) = delete;
    CredHandle* get() { return &handle_; }

private:
    CredHandle handle_{};
};

// The security context, from the first handshake step on.
class security_context {
public:
    security_context() = default;
    ~security_context() {
        if (held_) DeleteSecurityContext(&handle_);
    }
    security_context(const security_context&) = delete;
    security_context& operator=(const security_context&) = delete;
    // nullptr before the first step, as InitializeSecurityContext wants it.
    CtxtHandle* current() { return held_ ? &handle_ : nullptr; }
    CtxtHandle* get() { return &handle_; }
    void mark_held() { held_ = true; }

private:
    CtxtHandle handle_{};
    bool held_ = false;
};

// A buffer that SSPI allocated for its output.
struct context_buffer {
    SecBuffer buffer{0, SECBUFFER_TOKEN, nullptr};
    context_buffer() = default;
    ~context_buffer() {
        if (buffer.pvBuffer != nullptr) FreeContextBuffer(buffer.pvBuffer);
    }
    context_buffer(const context_buffer&) = delete;
    context_buffer& operator=(const context_buffer&) = delete;
};

struct certificate_free {
    void operator()(const CERT_CONTEXT* certificate) const noexcept { CertFreeCertificateContext(certificate); }
};
struct chain_free {
    void operator()(const CERT_CHAIN_CONTEXT* chain) const noexcept { CertFreeCertificateChain(chain); }
};

// Raises unless the server's certificate chains to a root of the system's
// trust store, is valid now, is meant for servers and names server_name.
void check_certificate(CtxtHandle* context, const std::string& server_name) {
    PCCERT_CONTEXT received = nullptr;
    const SECURITY_STATUS queried = QueryContextAttributesA(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &received);
    if (queried != SEC_E_OK || received == nullptr)
        throw certificate_not_trusted(status_text("QueryContextAttributes", queried));
    const std::unique_ptr<const CERT_CONTEXT, certificate_free> certificate(received);

    char server_use[] = szOID_PKIX_KP_SERVER_AUTH;
    char* uses[] = {server_use};
    CERT_CHAIN_PARA chain_wanted{};
    chain_wanted.cbSize = sizeof chain_wanted;
    chain_wanted.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chain_wanted.RequestedUsage.Usage.cUsageIdentifier = 1;
    chain_wanted.RequestedUsage.Usage.rgpszUsageIdentifier = uses;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate->hCertStore, &chain_wanted, 0,
                                 nullptr, &built))
        throw certificate_not_trusted(status_text("CertGetCertificateChain", GetLastError()));
    const std::unique_ptr<const CERT_CHAIN_CONTEXT, chain_free> chain(built);

    // A dotted address is checked against the certificate's IP addresses by
    // the same policy; the name goes in as wide text (it is ASCII).
    std::wstring name(server_name.begin(), server_name.end());
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA server{};
    server.cbSize = sizeof server;
    server.dwAuthType = AUTHTYPE_SERVER;
    server.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &server;
    CERT_CHAIN_POLICY_STATUS verdict{};
    verdict.cbSize = sizeof verdict;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &verdict))
        throw certificate_not_trusted(status_text("CertVerifyCertificateChainPolicy", GetLastError()));
    if (verdict.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH))
        throw certificate_name_mismatch(status_text("CertVerifyCertificateChainPolicy", verdict.dwError));
    if (verdict.dwError != 0)
        throw certificate_not_trusted(status_text("CertVerifyCertificateChainPolicy", verdict.dwError));
    // The chain's own verdict as well: Wine's policy check passes a chain
    // that ends short of any root.
    const DWORD trust = chain->TrustStatus.dwErrorStatus;
    if (trust != CERT_TRUST_NO_ERROR) {
        const char* reason = (trust & CERT_TRUST_IS_PARTIAL_CHAIN) ? "the certificate does not chain to a trusted root"
                             : (trust & CERT_TRUST_IS_UNTRUSTED_ROOT) ? "the certificate's root is not trusted"
                             : (trust & CERT_TRUST_IS_NOT_TIME_VALID) ? "the certificate has expired or is not yet valid"
                                                                       : "the certificate chain is not valid";
        throw certificate_not_trusted(format_text("CertGetCertificateChain() trust status 0x%.8lx: %s",
                                                  static_cast<unsigned long>(trust), reason));
    }
}

}  // namespace

struct engine::state {
    credentials credentials_;
    security_context context;
    // The name Schannel sends as the server name indication; empty for
    // none.
    std::string target;
    std::string server_name;
    bool verify = false;
    bool established = false;
    SecPkgContext_StreamSizes sizes{};

    // One call of InitializeSecurityContext with what incoming holds (none
    // on the first call). Appends its output to outgoing and removes from
    // incoming what it used. Returns the status.
    SECURITY_STATUS step(std::string& incoming, std::string& outgoing) {
        SecBuffer input[2] = {{static_cast<unsigned long>(incoming.size()), SECBUFFER_TOKEN, incoming.data()},
                              {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc input_list{SECBUFFER_VERSION, 2, input};
        context_buffer output;
        SecBufferDesc output_list{SECBUFFER_VERSION, 1, &output.buffer};
        ULONG granted = 0;
        const bool first = context.current() == nullptr;
        const SECURITY_STATUS status = InitializeSecurityContextA(
            credentials_.get(), context.current(), target.empty() ? nullptr : target.data(), request_flags, 0, 0,
            first ? nullptr : &input_list, 0, context.get(), &output_list, &granted, nullptr);
        if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) context.mark_held();
        if (output.buffer.pvBuffer != nullptr && output.buffer.cbBuffer > 0)
            outgoing.append(static_cast<const char*>(output.buffer.pvBuffer), output.buffer.cbBuffer);
        if (status == SEC_E_INCOMPLETE_MESSAGE || first) return status;
        // The bytes beyond the handshake message stay for the next step.
        const std::size_t extra = input[1].BufferType == SECBUFFER_EXTRA ? input[1].cbBuffer : 0;
        incoming.erase(0, incoming.size() - extra);
        return status;
    }
};

engine::engine(const settings& wanted) : state_(std::make_unique<state>()) {
    state& s = *state_;
    s.verify = wanted.verify;
    s.server_name = wanted.server_name;
    if (!is_ip4_literal(wanted.server_name)) s.target = wanted.server_name;
    if (wanted.verify && wanted.server_name.empty())
        throw handshake_failed("No server name to check the certificate against: ");
}

engine::~engine() = default;

bool engine::handshake(std::string& incoming, std::string& outgoing) {
    state& s = *state_;
    if (s.context.current() == nullptr) {
        const SECURITY_STATUS status = s.step(incoming, outgoing);
        if (status != SEC_I_CONTINUE_NEEDED) throw handshake_failed(status_text("InitializeSecurityContext", status));
        return false;
    }
    while (!incoming.empty()) {
        const SECURITY_STATUS status = s.step(incoming, outgoing);
        if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
        if (status == SEC_I_CONTINUE_NEEDED) continue;
        if (status != SEC_E_OK) throw handshake_failed(status_text("InitializeSecurityContext", status));
        const SECURITY_STATUS sized = QueryContextAttributesA(s.context.get(), SECPKG_ATTR_STREAM_SIZES, &s.sizes);
        if (sized != SEC_E_OK) throw handshake_failed(status_text("QueryContextAttributes", sized));
        if (s.verify) check_certificate(s.context.get(), s.server_name);
        s.established = true;
        return true;
    }
    return false;
}

void engine::encrypt(std::string_view plain, std::string& outgoing) {
    state& s = *state_;
    std::vector<char> record;
    while (!plain.empty()) {
        const std::size_t taken = std::min<std::size_t>(plain.size(), s.sizes.cbMaximumMessage);
        record.assign(s.sizes.cbHeader + taken + s.sizes.cbTrailer, 0);
        std::memcpy(record.data() + s.sizes.cbHeader, plain.data(), taken);
        SecBuffer parts[4] = {
            {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
            {static_cast<unsigned long>(taken), SECBUFFER_DATA, record.data() + s.sizes.cbHeader},
            {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + s.sizes.cbHeader + taken},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc list{SECBUFFER_VERSION, 4, parts};
        const SECURITY_STATUS status = EncryptMessage(s.context.get(), 0, &list, 0);
        if (status != SEC_E_OK) throw tls_failed(status_text("EncryptMessage", status));
        // The trailer may come out shorter than its room.
        outgoing.append(record.data(), parts[0].cbBuffer + parts[1].cbBuffer + parts[2].cbBuffer);
        plain.remove_prefix(taken);
    }
}

bool engine::decrypt(std::string& incoming, std::string& plain, std::string& outgoing) {
    state& s = *state_;
    while (!incoming.empty()) {
        SecBuffer parts[4] = {{static_cast<unsigned long>(incoming.size()), SECBUFFER_DATA, incoming.data()},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc list{SECBUFFER_VERSION, 4, parts};
        const SECURITY_STATUS status = DecryptMessage(s.context.get(), &list, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) return true;
        // The server's close_notify.
        if (status == SEC_I_CONTEXT_EXPIRED) return false;
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) throw tls_failed(status_text("DecryptMessage", status));
        // The plain text lies inside incoming: copied before incoming shrinks.
        std::size_t extra = 0;
        for (const SecBuffer& part : parts) {
            if (part.BufferType == SECBUFFER_DATA && part.pvBuffer != nullptr)
                plain.append(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
            if (part.BufferType == SECBUFFER_EXTRA) extra = part.cbBuffer;
        }
        incoming.erase(0, incoming.size() - extra);
        if (status == SEC_I_RENEGOTIATE) {
            // A post-handshake message (a TLS 1.3 ticket or key update) goes
            // to the context through the handshake call.
            const SECURITY_STATUS renewed = s.step(incoming, outgoing);
            if (renewed != SEC_E_OK && renewed != SEC_I_CONTINUE_NEEDED && renewed != SEC_E_INCOMPLETE_MESSAGE)
                throw tls_failed(status_text("InitializeSecurityContext", renewed));
            if (renewed == SEC_E_INCOMPLETE_MESSAGE) return true;
        }
    }
    return true;
}

}  // namespace varrow::internet::transport::tls
