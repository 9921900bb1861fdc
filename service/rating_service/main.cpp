// A local stand-in for the rating service: answers "POST /api.php" with one line of
// ":CODE=RATING" entries for the codes it knows, so that the program, its tests and its demos
// run without the real service.
//
//   tavorine-rating-service --port 8080 --ratings data/ratings.csv
//
// With --port 0 it takes a free port. Its first line on stdout is always
// "listening on 127.0.0.1:PORT".
#include "ratings_table.h"
#include "app/common/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>

namespace {

// The first bound applies while the empty line that ends the header has not come, the second to
// the declared body length.
constexpr qsizetype kMaxHeadSize = 64 * 1024;
constexpr qsizetype kMaxBodySize = 1024 * 1024;

// `status` is the number with its reason, such as "200 OK". The length counts the bytes of `body`,
// so a caller adds its line end before the call.
QByteArray Response(const QByteArray& status, const QByteArray& body)
{
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// Reads one request on `socket` and answers it; the connection closes after the answer.
class TConnection : public QObject {
public:
    // The socket is the parent, so its deleteLater on disconnect removes this object too. The
    // table is only referenced and must outlive the connection.
    TConnection(QTcpSocket* socket, const TRatingsTable& table) : QObject(socket), socket_(socket), table_(table)
    {
        connect(socket, &QTcpSocket::readyRead, this, &TConnection::Read);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Runs for each arrival and examines the gathered bytes from the start again, so a request may
    // come in any number of pieces; it returns without an answer until header and body are both
    // in.
    void Read()
    {
        if (answered_)
            return;
        received_ += socket_->readAll();
        const qsizetype headEnd = received_.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (received_.size() > kMaxHeadSize)
                Send(Response("431 Request Header Fields Too Large", "header too large\r\n"));
            return;
        }
        // Splitting at LF leaves a CR at the end of the lines, which the trimmed() calls below
        // take off.
        const QList<QByteArray> lines = received_.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // Decided on the declared length, before the body is waited for.
        if (length < 0 || length > kMaxBodySize)
            return Send(Response("413 Payload Too Large", "body too large\r\n"));
        // The 4 is the CR LF CR LF after the header: with headEnd 100 and length 20 the answer
        // waits for 124 bytes.
        if (received_.size() < headEnd + 4 + length)
            return;
        // value() gives an empty array when the request line has too few words, so such a request
        // ends in the 404 answer.
        const QByteArray path = requestLine.value(1).split('?').first();
        if (path != "/api.php")
            return Send(Response("404 Not Found", "no such page\r\n"));
        if (requestLine.value(0) != "POST")
            return Send(Response("405 Method Not Allowed", "POST waypoints=:CODE:CODE...\r\n"));
        // Bytes past the declared length are left out of what the table sees.
        Send(Response("200 OK", table_.Answer(received_.mid(headEnd + 4, length)) + "\r\n"));
    }

    void Send(const QByteArray& response)
    {
        // Set first so that bytes arriving later do not bring a second answer. disconnectFromHost
        // then waits until the written bytes have gone out before it closes.
        answered_ = true;
        socket_->write(response);
        socket_->disconnectFromHost();
    }

    QTcpSocket* socket_;
    const TRatingsTable& table_;
    QByteArray received_;
    bool answered_ = false;
};

// Both paths are fixed at build time; which one applies is decided at each start by whether the
// installed file exists.
QString DefaultRatingsFile()
{
    const QString installed = QStringLiteral(TAVORINE_INSTALLED_RATINGS);
    return QFileInfo::exists(installed) ? installed : QStringLiteral(TAVORINE_SOURCE_RATINGS);
}

} // namespace

// Returns 2 for an unusable port and 1 when the ratings cannot be loaded or the port cannot be
// opened; otherwise the event loop's result.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavorine-rating-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVORINE_VERSION));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("A local rating service for Tavorine."));
    options.addHelpOption();
    options.addVersionOption();
    options.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default 8080); 0 takes a free one."),
        QStringLiteral("N"), QStringLiteral("8080")});
    const QString ratingsFile = DefaultRatingsFile();
    options.addOption(
        {QStringLiteral("ratings"), QStringLiteral("CSV file of code,rating lines (default %1).").arg(ratingsFile),
            QStringLiteral("FILE"), ratingsFile});
    options.process(application);

    bool portOk = false;
    const uint port = options.value(QStringLiteral("port")).toUInt(&portOk);
    // The range is checked before the cast to quint16 below, which would turn 65536 into 0 and so
    // ask for a free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tavorine-rating-service: --port wants a number from 0 to 65535\n");
        return 2;
    }
    TRatingsTable table;
    QString error;
    if (!table.Load(options.value(QStringLiteral("ratings")), error)) {
        std::fprintf(stderr, "tavorine-rating-service: %s\n", qPrintable(error));
        return 1;
    }

    // Declared after `table`, so it is destroyed first, along with the sockets it owns, whose
    // connections refer to the table.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        std::fprintf(stderr, "tavorine-rating-service: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&server, &table] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server.nextPendingConnection())
            new TConnection(socket, table);
    });
    // serverPort() gives the port really taken, which differs from the option when that is 0.
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.serverPort()));
    std::fprintf(stderr, "tavorine-rating-service: %lld ratings\n", static_cast<long long>(table.size()));
    // Stdout is buffered when it goes to a pipe; without the flush a program waiting for the port
    // would not see the line while the event loop runs.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
