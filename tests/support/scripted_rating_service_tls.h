#pragma once

// The TLS side of the scripted rating service: a server's end of TLS over one of its
// non-blocking sockets, on the system's own TLS (OpenSSL on Linux). Internal to
// scripted_rating_service.cpp.
#include <cstdint>
#include <memory>
#include <string>

struct TTlsIdentity;

class TTlsServerContext {
public:
    // Reads the identity's certificate chain and key; throws when they do not load.
    explicit TTlsServerContext(const TTlsIdentity& identity);
    ~TTlsServerContext();
    TTlsServerContext(const TTlsServerContext&) = delete;
    TTlsServerContext& operator=(const TTlsServerContext&) = delete;

    struct TImpl;
    std::unique_ptr<TImpl> impl;
};

// One connection's TLS, on a socket it does not own.
class TTlsStream {
public:
    // What a step came to: done (bytes moved, or the handshake over), wait for the socket to
    // become readable or writable and try again, the peer's end, or a broken connection.
    enum class TStep { Done, WantRead, WantWrite, Closed, Broken };

    TTlsStream(TTlsServerContext& context, std::intptr_t socket);
    ~TTlsStream();
    TTlsStream(const TTlsStream&) = delete;
    TTlsStream& operator=(const TTlsStream&) = delete;

    TStep Handshake();
    // `moved` is how many bytes went, when Done.
    TStep Read(char* buffer, int size, int& moved);
    TStep Write(const char* bytes, int size, int& moved);
    // Tells the peer the stream ends (its close_notify); the socket's own end is the caller's.
    void Shutdown();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};
