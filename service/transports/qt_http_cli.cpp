#include "service/transports/qt_http_cli.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// Enough to keep the wire busy while bounding what waits unread when a handler is slow.
constexpr qint64 kReadBufferSize = 64 * 1024;

std::string_view View(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Why the service could not be reached, from the socket's error before the request went out.
THttpFailureKind ConnectFailure(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return THttpFailureKind::ConnectionRefused;
    case QAbstractSocket::HostNotFoundError: return THttpFailureKind::HostNotFound;
    default: return THttpFailureKind::ConnectionFailed;
    }
}

// Why a certificate was refused. When it fails several checks, the one that says most about
// whom the program would be talking to comes first.
THttpFailureKind CertificateFailure(const QList<QSslError>& errors)
{
    bool untrusted = false;
    bool expired = false;
    bool wrongHost = false;
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::CertificateExpired: expired = true; break;
        case QSslError::HostNameMismatch: wrongHost = true; break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::CertificateRevoked:
        case QSslError::InvalidCaCertificate:
        case QSslError::InvalidPurpose:
        case QSslError::PathLengthExceeded:
        // Not valid yet: not trusted now, and "expired" would not be true.
        case QSslError::CertificateNotYetValid: untrusted = true; break;
        default: break;
        }
    }
    if (untrusted)
        return THttpFailureKind::CertificateUntrusted;
    if (expired)
        return THttpFailureKind::CertificateExpired;
    if (wrongHost)
        return THttpFailureKind::CertificateWrongHost;
    return THttpFailureKind::TlsFailed;
}

} // namespace

void TQtHttpCli::TSocketDeleter::operator()(QTcpSocket* socket) const
{
    // The socket may be the sender of the signal being handled: silence it and let the
    // event loop delete it.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

TQtHttpCli::TQtHttpCli(QObject* parent) : QObject(parent)
{
}

TQtHttpCli::~TQtHttpCli() = default;

void TQtHttpCli::Connect(const std::string& host, std::uint16_t port, bool secure)
{
    closePending_ = false;
    secure_ = secure;
    tcpConnected_ = false;
    if (!secure) {
        socket_.reset(new QTcpSocket);
        ConnectSignals();
        connect(socket_.get(), &QTcpSocket::connected, this, [this] { Connected(); });
        socket_->connectToHost(QString::fromStdString(host), port);
        return;
    }
    // Without Qt's TLS plugin or the system's OpenSSL there is no secure connection to be had.
    if (!QSslSocket::supportsSsl())
        return Fail(THttpFailureKind::TlsFailed);
    auto* secureSocket = new QSslSocket;
    socket_.reset(secureSocket);
    ConnectSignals();
    connect(secureSocket, &QSslSocket::connected, this, [this] { tcpConnected_ = true; });
    connect(secureSocket, &QSslSocket::encrypted, this, [this] { Connected(); });
    connect(secureSocket, &QSslSocket::sslErrors, this, &TQtHttpCli::OnSslErrors);
    // The certificate must hold for the address's host; the check is never skipped.
    secureSocket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    secureSocket->connectToHostEncrypted(QString::fromStdString(host), port);
}

void TQtHttpCli::ConnectSignals()
{
    socket_->setReadBufferSize(kReadBufferSize);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &TQtHttpCli::OnReadyRead);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &TQtHttpCli::OnDisconnected);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &TQtHttpCli::OnSocketError);
}

void TQtHttpCli::Send(std::string bytes)
{
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void TQtHttpCli::Disconnect()
{
    socket_.reset();
}

void TQtHttpCli::WaitForEnd()
{
    QMetaObject::Connection quitting;
    if (QCoreApplication::instance() != nullptr)
        quitting = connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { Fail(THttpFailureKind::Aborted); });
    QEventLoop loop;
    waitLoop_ = &loop;
    loop.exec();
    waitLoop_ = nullptr;
    // Only the application's quit ends every event loop of the thread without us.
    if (!Finished())
        Fail(THttpFailureKind::Aborted);
    disconnect(quitting);
}

void TQtHttpCli::RequestEnded()
{
    if (waitLoop_ != nullptr)
        waitLoop_->quit();
}

void TQtHttpCli::OnReadyRead()
{
    // A handler that runs an event loop of its own may bring us back here; the outer call
    // goes on reading, so the body keeps its order.
    if (reading_)
        return;
    reading_ = true;
    const std::uint64_t request = RequestId();
    while (!Finished() && request == RequestId() && socket_ && socket_->bytesAvailable() > 0) {
        if (!Arrived(View(socket_->readAll())))
            break;
    }
    reading_ = false;
    if (closePending_ && !Finished() && request == RequestId())
        OnDisconnected();
}

void TQtHttpCli::OnDisconnected()
{
    if (!Reading())
        return;
    if (reading_) {
        closePending_ = true;
        return;
    }
    const std::uint64_t request = RequestId();
    // Bytes that arrived together with the close are still part of the reply.
    while (socket_ && socket_->bytesAvailable() > 0 && !Finished() && request == RequestId()) {
        reading_ = true;
        const bool goOn = Arrived(View(socket_->readAll()));
        reading_ = false;
        if (!goOn)
            return;
    }
    if (request == RequestId())
        Closed();
}

void TQtHttpCli::OnSocketError()
{
    if (Finished())
        return;
    // Before the request went out the service cannot be reached; later an error is the end
    // of the connection and the reply is judged by what arrived.
    if (!RequestSent())
        return Fail(secure_ && tcpConnected_ ? THttpFailureKind::TlsFailed : ConnectFailure(socket_->error()));
    OnDisconnected();
}

void TQtHttpCli::OnSslErrors(const QList<QSslError>& errors)
{
    if (Finished())
        return;
    // Nothing goes over a connection whose certificate does not hold.
    Fail(CertificateFailure(errors));
}
