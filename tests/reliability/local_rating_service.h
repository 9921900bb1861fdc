#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// One request as the service received it.
struct TRatingRequest {
    int index = 0; // from 0, in the order of arrival
    QByteArray method;
    QByteArray path;
    QByteArray body;

    // The codes of a "waypoints=:A:B" body.
    QList<QByteArray> Codes() const;
};

// A rating service on 127.0.0.1 inside the test's own process. It reads every request whole
// and hands it to `answer`, which writes whatever the test wants on the socket; the default
// answers every code with `rating`, as the real service answers the codes it knows.
// Sockets belong to the server and go with it.
class TLocalRatingService : public QObject {
public:
    using TAnswer = std::function<void(const TRatingRequest&, QTcpSocket*)>;

    TLocalRatingService();

    QByteArray Url(const QByteArray& path = "/api.php") const;
    int RequestCount() const { return requests_; }

    // The reply line for a request: every cache code ("GC...") rated with `rating`.
    static QByteArray RatingsLine(const TRatingRequest& request, const QByteArray& rating);

    QByteArray rating = "3.5";
    // Runs when a request has arrived, before the answer: the moment to pull the rug out.
    std::function<void(const TRatingRequest&)> onRequest;
    TAnswer answer;

private:
    void Accept();
    void Read(QTcpSocket* socket);

    QTcpServer server_;
    int requests_ = 0;
};

// Ways to answer, for TLocalRatingService::answer.

// Writes `bytes` and closes the connection once they are out.
void SendAndClose(QTcpSocket* socket, const QByteArray& bytes);

// Writes `head`, then `total` bytes made of `filler` repeated, then closes; the bytes are
// produced as the peer takes them, so the service itself never holds more than a little.
void SendStream(QTcpSocket* socket, const QByteArray& head, qint64 total, const QByteArray& filler);

// Writes `bytes` one byte every `intervalMs` milliseconds, then closes.
void SendSlowly(QTcpSocket* socket, const QByteArray& bytes, int intervalMs);

// Writes `bytes` and then keeps the connection open without another word.
void SendAndHold(QTcpSocket* socket, const QByteArray& bytes);

// A complete HTTP/1.0 reply with a declared length.
QByteArray HttpReply(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders = {});
