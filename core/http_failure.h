#pragma once

#include <string>

// Why a request failed, as the transport saw it, so that the warning can say why in the user's
// words. The words themselves live with the front ends; this only names the cause.
enum class THttpFailureKind {
    None,               // the request did not fail
    NotHttpAddress,     // the address is not one the client can ask (a scheme it does not speak, no host)
    HostNotFound,       // the host name did not resolve
    ConnectionRefused,  // the host refused the connection
    ConnectionFailed,   // no connection for another reason (unreachable network, reset)
    NoAnswer,           // the time-out ended the request before the reply was whole
    HttpStatus,         // the service answered with a final status above 401
    BrokenReply,        // the reply was not HTTP, or past the client's limits
    TooManyRelocations, // the new locations did not end
    InsecureRelocation, // a new location would leave https for http
    ReplyNotKept,       // the reply body could not be kept whole
    Aborted,            // Cancel, or the application quitting, ended it
    CertificateUntrusted,
    CertificateWrongHost,
    CertificateExpired,
    TlsFailed, // the secure connection could not be set up for another reason
};

struct THttpFailure {
    THttpFailureKind kind = THttpFailureKind::None;
    // The address the failed request went to (after any new location).
    std::string address;
    // For HttpStatus: the status and its reason phrase; otherwise 0 and empty.
    int status = 0;
    std::string reasonPhrase;
    // The host the failure is about (the certificate's checks name it).
    std::string host;
};
