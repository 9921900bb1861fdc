#pragma once

#include "core/http_failure.h"

#include <memory>
#include <string>
#include <string_view>

// The client's end of TLS on the system's Schannel (SSPI), over bytes alone: the Winsock
// transport moves what it gives to the socket and hands it what the socket brings. The
// certificate is checked after the handshake against the system's trusted roots and the
// host's name (the chain engine and the SSL policy of crypt32), so that a refusal can say why.
class TSchannelSession {
public:
    // Where a session stands after the bytes it was given.
    enum class TState { Handshaking, Established, Closed, Failed };

    // `host` is the address's host: the name the certificate must hold, and the one the
    // handshake names to the server.
    explicit TSchannelSession(const std::string& host);
    ~TSchannelSession();
    TSchannelSession(const TSchannelSession&) = delete;
    TSchannelSession& operator=(const TSchannelSession&) = delete;

    // Begins the handshake: its first bytes go to `out`. Failed when Schannel cannot start.
    TState Start(std::string& out);
    // Takes bytes from the server. While handshaking, what must go back is appended to `out`;
    // once established, the plain bytes to `plain`. Closed when the server ended the stream.
    TState Take(std::string_view in, std::string& out, std::string& plain);
    // The plain bytes, inside TLS records, appended to `out`; false when Schannel refuses.
    bool Seal(std::string_view plain, std::string& out);
    // Whether the server's certificate holds for the host: None, or why it does not.
    THttpFailureKind CheckCertificate() const;

private:
    struct THandles;

    // A SECURITY_STATUS.
    long Step(std::string& out);
    TState Handshake(std::string& out, std::string& plain);
    TState Open(std::string& out, std::string& plain);
    TState Renegotiate(std::string& out, std::string& plain);

    std::unique_ptr<THandles> handles_;
    std::wstring host_;
    // Bytes from the server that no step has taken yet.
    std::string incoming_;
    TState state_ = TState::Handshaking;
    // Whether a message of the handshake came after it and Schannel still takes its bytes.
    bool renegotiating_ = false;
};
