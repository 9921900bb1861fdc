#pragma once

#include "core/http_cli.h"
#include "service/http_response_parser.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <string>

class QEventLoop;
class QTcpSocket;

// The HTTP/1.0 client the ratings exchange talks through: one request at a time, each on a
// connection of its own, waiting in a nested event loop so that the window, its timers and
// its Cancel button stay alive while the service answers.
//
// Binding the document events (the owner does this once):
//   http.OnDocBegin = [this] { return httpDocBegin(); };  // open the reply file, SetRcvdStream()
//   http.OnDocEnd   = [this] { httpDocEnd(); };           // SetRcvdStream(nullptr), close it
// or simply BindReplyFile(http, replyFile) from service/reply_file.h. The events and the
// receive stream follow the rules of THttpTransport (core/http_cli.h).
class TQtHttpCli : public QObject, public THttpTransport {
    Q_OBJECT
public:
    // What the client keeps of a reply's header is bounded by these; past them the request
    // fails like the client's own failures.
    using TLimits = THttpResponseParser::TLimits;

    explicit TQtHttpCli(QObject* parent = nullptr);
    ~TQtHttpCli() override;

    // THttpTransport. Post fails (false) for a final status above 401 and for the client's
    // own failures, which count as status 404: no such host, no connection, aborted, the
    // application quitting, a broken reply header, more than kMaxRelocations new locations.
    bool Post(const std::string& url, const std::string& body) override;
    void Abort() override;
    std::string DocName() const override;

    // The request headers' values; the defaults are the program's own.
    QByteArray Agent = "Mozilla/3.0 (compatible)";
    QByteArray Accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    QByteArray ContentTypePost = "application/x-www-form-urlencoded";
    TLimits Limits{};

    static constexpr int kMaxRelocations = 10;
    static constexpr int kOwnFailureStatus = 404;

    // The status of the last reply (kOwnFailureStatus after the client's own failure, 0 when
    // no status line came).
    int StatusCode() const { return statusCode_; }
    bool Busy() const { return busy_; }

private:
    void StartRequest();
    void OnConnected();
    void OnReadyRead();
    bool HandleArrival(const QByteArray& arrival);
    void OnDisconnected();
    void OnSocketError();
    void ReplyDone();
    void Fail(int status);
    void Finish(bool failed);
    void CloseSocket();
    bool DeliverBody(const std::string& bytes);

    struct TSocketDeleter {
        void operator()(QTcpSocket* socket) const;
    };

    bool busy_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool connected_ = false;
    bool docBegun_ = false;
    bool reading_ = false;
    bool closePending_ = false;
    // Tells a handler's caller whether the request it belonged to is still the current one.
    quint64 requestId_ = 0;
    int statusCode_ = 0;
    std::string docName_;
    int relocations_ = 0;
    QUrl url_;
    QByteArray method_;
    QByteArray body_;
    std::unique_ptr<QTcpSocket, TSocketDeleter> socket_;
    std::unique_ptr<THttpResponseParser> parser_;
    QEventLoop* waitLoop_ = nullptr;
};
