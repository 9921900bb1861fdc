/*
 * Plays a rating web site on a loopback port, driven by Qt's event loop, so the thread that owns
 * it must keep that loop running for anything to be received or sent. Each accepted socket
 * collects bytes until one request is whole, which is then numbered, shown to the observer and
 * given to the replaceable answer callback. The free functions below are building blocks for such
 * callbacks: they queue bytes and return at once, and the longer replies continue from socket or
 * timer signals.
 */
#include "tests/reliability/local_rating_service.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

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
    // Stays 0 when no length is declared, so a GET is complete at its blank line. With 100 bytes
    // before the blank line and a declared length of 20, the total is 100 + 4 + 20 = 124.
    qsizetype length = 0;
    for (const QByteArray& line : received.left(headEnd).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:"))
            length = trimmed.mid(15).trimmed().toLongLong();
    }
    const qsizetype total = headEnd + 4 + length;
    return received.size() >= total ? total : 0;
}

} // namespace

QList<QByteArray> TRatingRequest::Codes() const
{
    const qsizetype colon = body.indexOf(':');
    // The first colon is skipped before splitting, so "waypoints=:A:B" gives A and B without an
    // empty code in front.
    return colon < 0 ? QList<QByteArray>{} : body.mid(colon + 1).split(':');
}

TLocalRatingService::TLocalRatingService()
{
    // Port 0 lets the system pick a free port, which Url() reads back.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the local rating service cannot listen");
    connect(&server_, &QTcpServer::newConnection, this, &TLocalRatingService::Accept);
    // `rating` is read at each request, so a test may change it after construction.
    answer = [this](const TRatingRequest& request, QTcpSocket* socket) {
        SendAndClose(socket, HttpReply("200 OK", RatingsLine(request, rating) + "\r\n"));
    };
}

QByteArray TLocalRatingService::Url(const QByteArray& path) const
{
    return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + path;
}

QByteArray TLocalRatingService::RatingsLine(const TRatingRequest& request, const QByteArray& rating)
{
    QByteArray line;
    // The service knows caches, not their child waypoints.
    for (const QByteArray& code : request.Codes()) {
        // Two caches give ":GC1=3.5:GC2=3.5"; the line end is left to the caller.
        if (code.startsWith("GC"))
            line += ":" + code + "=" + rating;
    }
    return line;
}

void TLocalRatingService::Accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            // One connection serves one request; later bytes are drained and dropped, so no second
            // answer starts on a socket still sending the first.
            if (socket->property("answered").toBool()) {
                socket->readAll();
                return;
            }
            received->append(socket->readAll());
            const qsizetype size = CompleteRequestSize(*received);
            if (size == 0)
                return;
            socket->setProperty("answered", true);
            const qsizetype headEnd = received->indexOf("\r\n\r\n");
            const QList<QByteArray> requestLine = received->left(received->indexOf("\r\n")).split(' ');
            TRatingRequest request;
            request.index = requests_++;
            request.method = requestLine.value(0);
            request.path = requestLine.value(1);
            request.body = received->mid(headEnd + 4, size - headEnd - 4);
            received->clear();
            if (onRequest)
                onRequest(request);
            answer(request, socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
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
        // `piece` is whole fillers cut to what is left: with 100 bytes left, a 14-byte filler
        // grows to 112 and is cut to 100. An empty filler would never end the inner loop.
        while (*left > 0 && guarded->bytesToWrite() < kStreamWindow) {
            QByteArray piece;
            while (piece.size() < 64 * 1024 && piece.size() < *left)
                piece += filler;
            piece.truncate(static_cast<qsizetype>(std::min<qint64>(piece.size(), *left)));
            *left -= piece.size();
            guarded->write(piece);
        }
        // A `total` of 0 also closes here, once the head has drained.
        if (*left == 0 && guarded->bytesToWrite() == 0)
            guarded->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    socket->write(head);
    topUp();
}

void SendSlowly(QTcpSocket* socket, const QByteArray& bytes, int intervalMs)
{
    // As the socket's child, the timer dies with it. The first byte waits one interval, and the
    // close comes one interval after the last byte.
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

QByteArray HttpReply(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders)
{
    // `extraHeaders` must end each header with its own "\r\n", since Content-Length follows
    // directly.
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\n" + extraHeaders + "Content-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
