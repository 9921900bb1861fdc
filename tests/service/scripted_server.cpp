/*
 * Listens on the loopback address, gathers each connection's bytes until a request is complete,
 * records it and sends the chosen script back in pieces. Signals and zero timers drive it all, so
 * its thread needs a running event loop. A request's place in the shared list is the index that
 * picks its script and reaches both callbacks.
 */
#include "scripted_server.h"

#include <QHostAddress>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// The number of bytes of a complete request in `received`, or 0 while it is incomplete.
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
    // The 4 is the blank line's "\r\n\r\n": a 50-byte head with a length of 10 needs 64 bytes.
    const qsizetype total = headEnd + 4 + length;
    return received.size() >= total ? total : 0;
}

} // namespace

TScriptedServer::TScriptedServer()
{
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the scripted server cannot listen");
    connect(&server_, &QTcpServer::newConnection, this, &TScriptedServer::Accept);
}

QString TScriptedServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

std::vector<QByteArray> TScriptedServer::bodies() const
{
    std::vector<QByteArray> result;
    for (const QByteArray& request : requests_)
        result.push_back(request.mid(request.indexOf("\r\n\r\n") + 4));
    return result;
}

void TScriptedServer::Accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The lambda shares ownership of the buffer, which keeps partial requests between reads.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] { Read(socket, received.get()); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TScriptedServer::Read(QTcpSocket* socket, QByteArray* received)
{
    received->append(socket->readAll());
    const qsizetype size = CompleteRequestSize(*received);
    if (size == 0 || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const int index = static_cast<int>(requests_.size());
    requests_.push_back(received->left(size));
    if (onRequest)
        onRequest(index);
    // Without a script the request is recorded but the connection stays open, unanswered.
    if (scripts_.empty())
        return;
    // With two scripts, the third request (index 2) gets min(2, 1), the last one again.
    const TScript& script = scripts_[std::min<std::size_t>(index, scripts_.size() - 1)];
    SendPiece(socket, script, 0, index);
}

// Socket and script come by value because the socket may be deleted, or the script list grow,
// between two turns.
void TScriptedServer::SendPiece(QPointer<QTcpSocket> socket, TScript script, int offset, int index)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The offset may pass the end: 5 bytes in pieces of 2 go out at 0, 2 and 4, and the turn at 6
    // finishes.
    if (offset >= script.reply.size()) {
        if (onReplied)
            onReplied(index);
        if (socket && script.closeAfter)
            socket->disconnectFromHost();
        return;
    }
    socket->write(script.reply.mid(offset, script.piece));
    socket->flush();
    QTimer::singleShot(0, this, [this, socket, script, offset, index] {
        SendPiece(socket, script, offset + script.piece, index);
    });
}

quint16 UnusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port");
    // Read before closing, since a closed server reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
