#include "tests/support/scripted_rating_service.h"

#include <QHostAddress>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Bytes kept waiting in a socket while streaming: enough to keep the wire busy.
constexpr qint64 kStreamWindow = 256 * 1024;

// The size of a complete request in `received` (header and declared body), or 0 while the
// request is incomplete.
qsizetype CompleteRequestSize(const QByteArray& received)
{
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return 0;
    qsizetype length = 0;
    for (const QByteArray& line : received.left(headEnd).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:"))
            length = trimmed.mid(15).trimmed().toLongLong();
    }
    const qsizetype total = headEnd + 4 + length;
    return received.size() >= total ? total : 0;
}

TRatingRequest ParseRequest(const QByteArray& bytes, int index)
{
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    const QList<QByteArray> requestLine = bytes.left(bytes.indexOf("\r\n")).split(' ');
    TRatingRequest request;
    request.index = index;
    request.bytes = bytes;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    request.body = bytes.mid(headEnd + 4);
    return request;
}

} // namespace

QList<QByteArray> TRatingRequest::Codes() const
{
    const qsizetype colon = body.indexOf(':');
    return colon < 0 ? QList<QByteArray>{} : body.mid(colon + 1).split(':');
}

TScriptedRatingService::TScriptedRatingService()
{
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the scripted rating service cannot listen");
    connect(&server_, &QTcpServer::newConnection, this, &TScriptedRatingService::Accept);
    answer = [this](const TRatingRequest& request, QTcpSocket* socket) {
        SendAndClose(socket, HttpReply("200 OK", KnownRatingsLine(request) + "\r\n"));
    };
}

QByteArray TScriptedRatingService::Url(const QByteArray& path) const
{
    return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + path;
}

QByteArray TScriptedRatingService::RatingsLine(const TRatingRequest& request, const QByteArray& rating)
{
    QByteArray line;
    for (const QByteArray& code : request.Codes()) {
        if (code.startsWith("GC"))
            line += ":" + code + "=" + rating;
    }
    return line;
}

QByteArray TScriptedRatingService::KnownRatingsLine(const TRatingRequest& request) const
{
    QByteArray line;
    for (const QByteArray& code : request.Codes()) {
        if (ratings.contains(code))
            line += ":" + code + "=" + ratings.value(code);
        else if (code.startsWith("GC") && !rating.isEmpty())
            line += ":" + code + "=" + rating;
    }
    return line;
}

void TScriptedRatingService::Accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] { Read(socket, *received); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TScriptedRatingService::Read(QTcpSocket* socket, QByteArray& received)
{
    // One request a connection: whatever follows it is read and dropped.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    received.append(socket->readAll());
    const qsizetype size = CompleteRequestSize(received);
    if (size == 0)
        return;
    socket->setProperty("answered", true);
    const TRatingRequest request = ParseRequest(received.left(size), RequestCount());
    received.clear();
    requests_.push_back(request);
    const QPointer<QTcpSocket> guarded(socket);
    if (onRequest)
        onRequest(request);
    if (!guarded)
        return;
    if (!scripts_.empty())
        SendPiece(guarded, scripts_[std::min<std::size_t>(request.index, scripts_.size() - 1)], 0);
    else if (answer)
        answer(request, socket);
}

void TScriptedRatingService::SendPiece(QPointer<QTcpSocket> socket, const TScript& script, qsizetype offset)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (offset >= script.reply.size()) {
        if (script.closeAfter)
            socket->disconnectFromHost();
        return;
    }
    socket->write(script.reply.mid(offset, script.piece));
    socket->flush();
    QTimer::singleShot(0, this, [this, socket, script, offset] { SendPiece(socket, script, offset + script.piece); });
}

void SendAndClose(QTcpSocket* socket, const QByteArray& bytes)
{
    socket->write(bytes);
    socket->disconnectFromHost();
}

void SendStream(QTcpSocket* socket, const QByteArray& head, qint64 total, const QByteArray& filler)
{
    auto left = std::make_shared<qint64>(total);
    QPointer<QTcpSocket> guarded(socket);
    auto topUp = [guarded, left, filler] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState)
            return;
        while (*left > 0 && guarded->bytesToWrite() < kStreamWindow) {
            QByteArray piece;
            while (piece.size() < 64 * 1024 && piece.size() < *left)
                piece += filler;
            piece.truncate(static_cast<qsizetype>(std::min<qint64>(piece.size(), *left)));
            *left -= piece.size();
            guarded->write(piece);
        }
        if (*left == 0 && guarded->bytesToWrite() == 0)
            guarded->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    socket->write(head);
    topUp();
}

void SendSlowly(QTcpSocket* socket, const QByteArray& bytes, int intervalMs)
{
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent] {
        if (*sent >= bytes.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(bytes.mid((*sent)++, 1));
    });
    timer->start(intervalMs);
}

void SendAndHold(QTcpSocket* socket, const QByteArray& bytes)
{
    socket->write(bytes);
}

void SayNothing(const TRatingRequest&, QTcpSocket*)
{
}

QByteArray HttpReply(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders)
{
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\n" + extraHeaders
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

quint16 UnusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
