#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <vector>

// What the scripted server does on one connection, once the whole request has arrived.
struct TScript {
    QByteArray reply;          // sent in pieces of `piece` bytes, one event-loop turn apart
    int piece = 1;             // 1 drives the client byte by byte
    bool closeAfter = true;    // false keeps the connection open after the reply
};

// A rating service on 127.0.0.1 that the test scripts: each connection reads one request
// (header and Content-Length body), records its bytes and answers with the next script.
// When the scripts run out, the last one is used again.
class TScriptedServer : public QObject {
public:
    TScriptedServer();

    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path = QStringLiteral("/api.php")) const;

    void Add(TScript script) { scripts_.push_back(std::move(script)); }
    void Add(const QByteArray& reply) { Add(TScript{reply}); }

    // Runs when request number `index` (from 0) has arrived, before the reply goes out.
    std::function<void(int index)> onRequest;
    // Runs when the whole reply of request `index` has been written.
    std::function<void(int index)> onReplied;

    const std::vector<QByteArray>& requests() const { return requests_; }
    // The body of each request (the bytes after the empty line).
    std::vector<QByteArray> bodies() const;

private:
    void Accept();
    void Read(QTcpSocket* socket, QByteArray* received);
    void SendPiece(QPointer<QTcpSocket> socket, TScript script, int offset, int index);

    QTcpServer server_;
    std::vector<TScript> scripts_;
    std::vector<QByteArray> requests_;
};

// A port on 127.0.0.1 where nothing listens.
quint16 UnusedPort();
