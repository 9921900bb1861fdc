/*
 * Carries one server-side TLS connection over a socket in single steps, none of which waits by
 * itself when the socket is non-blocking. A context loads the certificate and key once, and each
 * stream made from it has its own session. Handshake has to come to Done before the service's
 * bytes move; Read and Write then pass their OpenSSL result through the same translation into a
 * TStep. On Windows the context's constructor throws, so the steps there only satisfy the linker.
 */
#include "tests/support/scripted_rating_service_tls.h"

#include "tests/support/scripted_rating_service.h"

#include <stdexcept>

#ifdef _WIN32

// The Windows tests have no TLS service of their own; see docs/reliability.md.
struct TTlsServerContext::TImpl { };
struct TTlsStream::TImpl { };

TTlsServerContext::TTlsServerContext(const TTlsIdentity&)
{
    throw std::runtime_error("the scripted rating service has no TLS side on Windows");
}
TTlsServerContext::~TTlsServerContext() = default;
TTlsStream::TTlsStream(TTlsServerContext&, std::intptr_t)
{
}
TTlsStream::~TTlsStream() = default;
TTlsStream::TStep TTlsStream::Handshake()
{
    return TStep::Broken;
}
TTlsStream::TStep TTlsStream::Read(char*, int, int&)
{
    return TStep::Broken;
}
TTlsStream::TStep TTlsStream::Write(const char*, int, int&)
{
    return TStep::Broken;
}
void TTlsStream::Shutdown()
{
}

#else

#include <openssl/err.h>
#include <openssl/ssl.h>

struct TTlsServerContext::TImpl {
    SSL_CTX* context = nullptr;
    ~TImpl()
    {
        if (context != nullptr)
            SSL_CTX_free(context);
    }
};

TTlsServerContext::TTlsServerContext(const TTlsIdentity& identity) : impl(std::make_unique<TImpl>())
{
    impl->context = SSL_CTX_new(TLS_server_method());
    // The chain goes in before the key, and the last check confirms that the two belong together.
    // On a throw, `impl` is already built, so its destructor still frees the context.
    if (impl->context == nullptr
        || SSL_CTX_use_certificate_chain_file(impl->context, identity.certificateFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(impl->context, identity.keyFile.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(impl->context) != 1)
        throw std::runtime_error(
            "the scripted rating service's certificate does not load: " + identity.certificateFile);
    // A write may go out in part, and the rest from another buffer: the service sends as the
    // peer takes its bytes.
    SSL_CTX_set_mode(impl->context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

// Defaulted here, where TImpl is complete: unique_ptr cannot delete it from the header.
TTlsServerContext::~TTlsServerContext() = default;

struct TTlsStream::TImpl {
    SSL* ssl = nullptr;
    ~TImpl()
    {
        if (ssl != nullptr)
            SSL_free(ssl);
    }

    // Sets `moved` only on Done: a result of 512 gives Done with 512 moved, while -1 with
    // SSL_ERROR_WANT_READ gives WantRead and leaves `moved` alone.
    TStep StepOf(int result, int& moved)
    {
        if (result > 0) {
            moved = result;
            return TStep::Done;
        }
        // Must come before the queue is cleared, since SSL_get_error looks at this thread's error
        // queue as well as at `result`.
        const int error = SSL_get_error(ssl, result);
        // Errors of this thread stay out of the next connection's way.
        ERR_clear_error();
        switch (error) {
        case SSL_ERROR_WANT_READ: return TStep::WantRead;
        case SSL_ERROR_WANT_WRITE: return TStep::WantWrite;
        case SSL_ERROR_ZERO_RETURN: return TStep::Closed;
        default: return TStep::Broken;
        }
    }
};

TTlsStream::TTlsStream(TTlsServerContext& context, std::intptr_t socket) : impl_(std::make_unique<TImpl>())
{
    impl_->ssl = SSL_new(context.impl->context);
    // SSL_set_fd does not hand over ownership, so SSL_free leaves the socket open.
    if (impl_->ssl != nullptr)
        SSL_set_fd(impl_->ssl, static_cast<int>(socket));
}

TTlsStream::~TTlsStream() = default;

TTlsStream::TStep TTlsStream::Handshake()
{
    if (impl_->ssl == nullptr)
        return TStep::Broken;
    // SSL_accept returns 1 on success, not a byte count, so this value is dropped.
    int moved = 0;
    return impl_->StepOf(SSL_accept(impl_->ssl), moved);
}

TTlsStream::TStep TTlsStream::Read(char* buffer, int size, int& moved)
{
    return impl_->StepOf(SSL_read(impl_->ssl, buffer, size), moved);
}

TTlsStream::TStep TTlsStream::Write(const char* bytes, int size, int& moved)
{
    return impl_->StepOf(SSL_write(impl_->ssl, bytes, size), moved);
}

void TTlsStream::Shutdown()
{
    // One call sends close_notify without waiting for the peer's own.
    SSL_shutdown(impl_->ssl);
    ERR_clear_error();
}

#endif
