#include "service/transports/schannel_session.h"

#define SECURITY_WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>

namespace {

// What the client asks of the connection: a stream, private and in order, and Schannel's own
// buffers for the tokens. The certificate is checked by CheckCertificate, not by Schannel,
// so that a refusal can say why.
constexpr ULONG kContextRequests = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY
    | ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

std::wstring Wide(const std::string& text)
{
    std::wstring wide;
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size > 0) {
        wide.resize(static_cast<std::size_t>(size));
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    }
    return wide;
}

// Appends the token Schannel made in `buffer` to `out`, and gives the buffer back.
void TakeToken(SecBuffer& buffer, std::string& out)
{
    if (buffer.pvBuffer == nullptr)
        return;
    out.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
    FreeContextBuffer(buffer.pvBuffer);
    buffer.pvBuffer = nullptr;
}

// What makes a chain no proof of who the server is; a revocation status that is not known is
// not among them, as the client asks for none.
constexpr DWORD kUntrustedChain = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN
    | CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_CYCLIC
    | CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_INVALID_EXTENSION | CERT_TRUST_INVALID_POLICY_CONSTRAINTS
    | CERT_TRUST_INVALID_BASIC_CONSTRAINTS | CERT_TRUST_INVALID_NAME_CONSTRAINTS | CERT_TRUST_IS_EXPLICIT_DISTRUST;

THttpFailureKind CertificateFailure(DWORD error)
{
    switch (error) {
    case 0: return THttpFailureKind::None;
    case static_cast<DWORD>(CERT_E_EXPIRED): return THttpFailureKind::CertificateExpired;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH): return THttpFailureKind::CertificateWrongHost;
    // Not trusted, not valid yet, revoked, the wrong use, a broken signature: whatever else it
    // is, the certificate does not vouch for the service.
    default: return THttpFailureKind::CertificateUntrusted;
    }
}

// Whether `host` is an IP address that the certificate names among its alternative names. The
// SSL policy of some crypt32s (Wine's) matches host names alone.
bool NamesTheAddress(PCCERT_CONTEXT certificate, const std::wstring& host)
{
    unsigned char address[16];
    DWORD size = 0;
    if (InetPtonW(AF_INET, host.c_str(), address) == 1)
        size = 4;
    else if (InetPtonW(AF_INET6, host.c_str(), address) == 1)
        size = 16;
    else
        return false;
    const CERT_EXTENSION* extension = CertFindExtension(
        szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension, certificate->pCertInfo->rgExtension);
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD namesSize = 0;
    if (extension == nullptr
        || !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
            extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &namesSize))
        return false;
    bool named = false;
    for (DWORD i = 0; i < names->cAltEntry && !named; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        named = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == size
            && std::memcmp(entry.IPAddress.pbData, address, size) == 0;
    }
    LocalFree(names);
    return named;
}

// The server's certificate, given back when it goes.
struct TRemoteCertificate {
    ~TRemoteCertificate()
    {
        if (context != nullptr)
            CertFreeCertificateContext(context);
    }
    PCCERT_CONTEXT context = nullptr;
};

struct TChain {
    ~TChain()
    {
        if (context != nullptr)
            CertFreeCertificateChain(context);
    }
    PCCERT_CHAIN_CONTEXT context = nullptr;
};

} // namespace

// The credentials and the security context, each freed if it was made.
struct TSchannelSession::THandles {
    ~THandles()
    {
        if (haveContext)
            DeleteSecurityContext(&context);
        if (haveCredentials)
            FreeCredentialsHandle(&credentials);
    }

    CredHandle credentials{};
    CtxtHandle context{};
    bool haveCredentials = false;
    bool haveContext = false;
    SecPkgContext_StreamSizes sizes{};
};

TSchannelSession::TSchannelSession(const std::string& host) : handles_(std::make_unique<THandles>()), host_(Wide(host))
{
}

TSchannelSession::~TSchannelSession() = default;

TSchannelSession::TState TSchannelSession::Start(std::string& out)
{
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    if (AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
            &credentials, nullptr, nullptr, &handles_->credentials, &expiry)
        != SEC_E_OK)
        return state_ = TState::Failed;
    handles_->haveCredentials = true;

    SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc output{SECBUFFER_VERSION, 1, &token};
    ULONG granted = 0;
    const SECURITY_STATUS status = InitializeSecurityContextW(&handles_->credentials, nullptr, host_.data(),
        kContextRequests, 0, 0, nullptr, 0, &handles_->context, &output, &granted, &expiry);
    if (status != SEC_I_CONTINUE_NEEDED && status != SEC_E_OK) {
        TakeToken(token, out);
        return state_ = TState::Failed;
    }
    handles_->haveContext = true;
    TakeToken(token, out);
    return state_;
}

TSchannelSession::TState TSchannelSession::Take(std::string_view in, std::string& out, std::string& plain)
{
    if (state_ == TState::Closed || state_ == TState::Failed)
        return state_;
    incoming_.append(in);
    if (state_ == TState::Handshaking)
        return Handshake(out, plain);
    if (renegotiating_)
        return Renegotiate(out, plain);
    return Open(out, plain);
}

// One call of the handshake on the bytes that came: the token it makes goes to `out` (an alert
// for the server too, when it fails), the bytes it took leave incoming_. SEC_E_INCOMPLETE_MESSAGE
// when a record has not all come yet: the rest comes with the next bytes.
long TSchannelSession::Step(std::string& out)
{
    SecBuffer input[2]
        = {{static_cast<ULONG>(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()}, {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inputs{SECBUFFER_VERSION, 2, input};
    SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc output{SECBUFFER_VERSION, 1, &token};
    ULONG granted = 0;
    TimeStamp expiry;
    const SECURITY_STATUS status = InitializeSecurityContextW(&handles_->credentials, &handles_->context, host_.data(),
        kContextRequests, 0, 0, &inputs, 0, nullptr, &output, &granted, &expiry);
    if (status == SEC_E_INCOMPLETE_MESSAGE)
        return status;
    TakeToken(token, out);
    if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer <= incoming_.size())
        incoming_.erase(0, incoming_.size() - input[1].cbBuffer);
    else
        incoming_.clear();
    return status;
}

TSchannelSession::TState TSchannelSession::Handshake(std::string& out, std::string& plain)
{
    while (state_ == TState::Handshaking && !incoming_.empty()) {
        const SECURITY_STATUS status = Step(out);
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            return state_;
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED)
            return state_ = TState::Failed;
        if (status == SEC_E_OK) {
            if (QueryContextAttributesW(&handles_->context, SECPKG_ATTR_STREAM_SIZES, &handles_->sizes) != SEC_E_OK)
                return state_ = TState::Failed;
            state_ = TState::Established;
        }
    }
    // Bytes that came after the handshake's last are already the stream's.
    if (state_ == TState::Established && !incoming_.empty())
        return Open(out, plain);
    return state_;
}

TSchannelSession::TState TSchannelSession::Open(std::string& out, std::string& plain)
{
    while (!incoming_.empty()) {
        SecBuffer buffers[4] = {{static_cast<ULONG>(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
            {0, SECBUFFER_EMPTY, nullptr}, {0, SECBUFFER_EMPTY, nullptr}, {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = DecryptMessage(&handles_->context, &message, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            return state_;
        if (status == SEC_I_CONTEXT_EXPIRED)
            return state_ = TState::Closed;
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE)
            return state_ = TState::Failed;
        // The buffers point into incoming_, which is decrypted in place: copy out first.
        std::string extra;
        for (const SecBuffer& buffer : buffers) {
            if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer != nullptr)
                plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
            if (buffer.BufferType == SECBUFFER_EXTRA && buffer.pvBuffer != nullptr)
                extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        }
        incoming_ = std::move(extra);
        // A message of the handshake after it (a TLS 1.3 session ticket, say): Schannel takes
        // it through the handshake's own call, with what follows it. The stream stays open
        // meanwhile.
        if (status == SEC_I_RENEGOTIATE) {
            renegotiating_ = true;
            return Renegotiate(out, plain);
        }
    }
    return state_;
}

TSchannelSession::TState TSchannelSession::Renegotiate(std::string& out, std::string& plain)
{
    while (renegotiating_) {
        const SECURITY_STATUS status = Step(out);
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            return state_;
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED)
            return state_ = TState::Failed;
        if (status == SEC_E_OK)
            renegotiating_ = false;
        else if (incoming_.empty())
            return state_;
    }
    return Open(out, plain);
}

bool TSchannelSession::Seal(std::string_view plain, std::string& out)
{
    if (state_ != TState::Established)
        return false;
    const SecPkgContext_StreamSizes& sizes = handles_->sizes;
    while (!plain.empty()) {
        const std::size_t size = std::min<std::size_t>(plain.size(), sizes.cbMaximumMessage);
        std::string record(sizes.cbHeader + size + sizes.cbTrailer, '\0');
        std::memcpy(record.data() + sizes.cbHeader, plain.data(), size);
        SecBuffer buffers[4] = {{sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
            {static_cast<ULONG>(size), SECBUFFER_DATA, record.data() + sizes.cbHeader},
            {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes.cbHeader + size},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
        if (EncryptMessage(&handles_->context, 0, &message, 0) != SEC_E_OK)
            return false;
        out.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
        plain.remove_prefix(size);
    }
    return true;
}

THttpFailureKind TSchannelSession::CheckCertificate() const
{
    TRemoteCertificate certificate;
    if (QueryContextAttributesW(&handles_->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate.context) != SEC_E_OK
        || certificate.context == nullptr)
        return THttpFailureKind::CertificateUntrusted;

    // A chain to one of the system's trusted roots (the user's and the machine's), for a
    // server, with the intermediates the server sent.
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH), const_cast<LPSTR>(szOID_SERVER_GATED_CRYPTO),
        const_cast<LPSTR>(szOID_SGC_NETSCAPE)};
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 3;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    TChain chain;
    if (!CertGetCertificateChain(nullptr, certificate.context, nullptr, certificate.context->hCertStore, &chainPara, 0,
            nullptr, &chain.context))
        return THttpFailureKind::CertificateUntrusted;

    // The chain's own verdict first: the SSL policy of some crypt32s (Wine's) passes a chain
    // that ends at an authority nobody trusts.
    const DWORD trust = chain.context->TrustStatus.dwErrorStatus;
    if ((trust & kUntrustedChain) != 0)
        return THttpFailureKind::CertificateUntrusted;
    if ((trust & CERT_TRUST_IS_NOT_TIME_VALID) != 0)
        // Not valid yet is not "expired": it is not to be trusted now.
        return CertVerifyTimeValidity(nullptr, certificate.context->pCertInfo) < 0
            ? THttpFailureKind::CertificateUntrusted
            : THttpFailureKind::CertificateExpired;

    // The SSL policy: trusted, in time, and for this host.
    std::wstring host = host_;
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = host.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.context, &policy, &status))
        return THttpFailureKind::CertificateUntrusted;
    if (status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH) && NamesTheAddress(certificate.context, host_))
        return THttpFailureKind::None;
    return CertificateFailure(status.dwError);
}
