#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <vector>

// One request as the service received it.
struct TRatingRequest {
    int index = 0;    // from 0, in the order of arrival
    QByteArray bytes; // all of it: request line, header and body
    QByteArray method;
    QByteArray path;
    QByteArray body;

    // The codes of a "waypoints=:A:B" body.
    QList<QByteArray> Codes() const;
};

// A reply scripted to the byte.
struct TScript {
    QByteArray reply;       // sent in pieces of `piece` bytes, one event-loop turn apart
    int piece = 1;          // 1 drives the client byte by byte
    bool closeAfter = true; // false keeps the connection open after the reply
};

// A rating service on 127.0.0.1 inside the test's own process. Each connection carries one
// request: read whole (header and Content-Length body), recorded, handed to `onRequest`, then
// answered. The answer is the next of the scripts when the test added any (the last one again
// once they run out); else `answer`, which writes whatever the test wants on the socket and by
// default rates as the real service does: the codes in `ratings` with theirs, and every other
// cache code ("GC...") with `rating`, unless that is empty. Sockets belong to the service and
// go with it.
class TScriptedRatingService : public QObject {
public:
    using TAnswer = std::function<void(const TRatingRequest&, QTcpSocket*)>;

    TScriptedRatingService();

    quint16 Port() const { return server_.serverPort(); }
    QByteArray Url(const QByteArray& path = "/api.php") const;

    void Add(TScript script) { scripts_.push_back(std::move(script)); }
    void Add(const QByteArray& reply) { Add(TScript{reply}); }

    const std::vector<TRatingRequest>& Requests() const { return requests_; }
    int RequestCount() const { return static_cast<int>(requests_.size()); }

    // The reply line that rates every cache code ("GC...") of the request with `rating`: the
    // service knows caches, not their child waypoints.
    static QByteArray RatingsLine(const TRatingRequest& request, const QByteArray& rating);

    QMap<QByteArray, QByteArray> ratings;
    QByteArray rating = "3.5";
    // Runs when a request has arrived, before the answer: the moment to pull the rug out.
    std::function<void(const TRatingRequest&)> onRequest;
    TAnswer answer;

private:
    void Accept();
    void Read(QTcpSocket* socket, QByteArray& received);
    QByteArray KnownRatingsLine(const TRatingRequest& request) const;
    void SendPiece(QPointer<QTcpSocket> socket, const TScript& script, qsizetype offset);

    QTcpServer server_;
    std::vector<TScript> scripts_;
    std::vector<TRatingRequest> requests_;
};

// Ways to answer, for TScriptedRatingService::answer.

// Writes `bytes` and closes the connection once they are out.
void SendAndClose(QTcpSocket* socket, const QByteArray& bytes);

// Writes `head`, then `total` bytes made of `filler` repeated, then closes; the bytes are
// produced as the peer takes them, so the service itself never holds more than a little.
void SendStream(QTcpSocket* socket, const QByteArray& head, qint64 total, const QByteArray& filler);

// Writes `bytes` one byte every `intervalMs` milliseconds, then closes.
void SendSlowly(QTcpSocket* socket, const QByteArray& bytes, int intervalMs);

// Writes `bytes` and then keeps the connection open without another word.
void SendAndHold(QTcpSocket* socket, const QByteArray& bytes);

// Keeps the connection open without a word, like a service that has stopped answering.
void SayNothing(const TRatingRequest& request, QTcpSocket* socket);

// A complete HTTP/1.0 reply with a declared length.
QByteArray HttpReply(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders = {});

// A port on 127.0.0.1 where nothing listens.
quint16 UnusedPort();
