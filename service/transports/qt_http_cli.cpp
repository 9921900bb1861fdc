#include "service/transports/qt_http_cli.h"

#include <QCoreApplication>
#include <QEventLoop>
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

void TQtHttpCli::Connect(const std::string& host, std::uint16_t port)
{
    closePending_ = false;
    socket_.reset(new QTcpSocket);
    socket_->setReadBufferSize(kReadBufferSize);
    connect(socket_.get(), &QTcpSocket::connected, this, [this] { Connected(); });
    connect(socket_.get(), &QTcpSocket::readyRead, this, &TQtHttpCli::OnReadyRead);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &TQtHttpCli::OnDisconnected);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &TQtHttpCli::OnSocketError);
    socket_->connectToHost(QString::fromStdString(host), port);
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
        return Fail(ConnectFailure(socket_->error()));
    OnDisconnected();
}
