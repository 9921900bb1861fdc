#pragma once

// A rating service on 127.0.0.1 for the window tests: it reads each POST and either answers
// with the ratings it knows for the names in the body, or keeps the connection open without
// a word, like a service that has stopped answering.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

class TScriptedRatingService {
public:
    TScriptedRatingService()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
    }

    bool IsListening() const { return server_.isListening(); }
    QByteArray Url() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + "/api.php"; }

    QMap<QByteArray, QByteArray> ratings;
    bool answers = true;
    // Runs once a whole request has arrived, before any answer: inside the run's sending.
    std::function<void()> onRequest;
    int requests = 0;

private:
    void Accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QObject::destroyed, &server_, [this, socket] { pending_.remove(socket); });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
        }
    }

    void Read(QTcpSocket* socket)
    {
        QByteArray& received = pending_[socket];
        received += socket->readAll();
        const qsizetype headerEnd = received.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const qsizetype lengthAt = received.indexOf("Content-Length: ");
        const qsizetype bodyLength =
            lengthAt < 0 ? 0 : received.mid(lengthAt + 16, received.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
        if (received.size() < headerEnd + 4 + bodyLength)
            return;
        const QByteArray body = received.mid(headerEnd + 4, bodyLength);
        pending_.remove(socket);
        ++requests;
        if (onRequest)
            onRequest();
        if (!answers)
            return;
        QByteArray reply;
        for (const QByteArray& name : body.mid(body.indexOf(':') + 1).split(':')) {
            if (ratings.contains(name))
                reply += ":" + name + "=" + ratings.value(name);
        }
        reply += "\r\n";
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QTcpSocket*, QByteArray> pending_;
};
