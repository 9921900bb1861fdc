#pragma once

#include "service/http/http_client.h"

#include <QList>
#include <QObject>

#include <memory>
#include <string>

class QEventLoop;
class QSslError;
class QTcpSocket;

// The HTTP/1.0 client on Qt Network (service/http/http_client.h holds the protocol): the
// connection is a QTcpSocket, or for https a QSslSocket (the system's OpenSSL through Qt's TLS
// plugin, the certificate checked against the default configuration's roots: the system's),
// and Post waits in a nested event loop so that the window, its
// timers and its Cancel button stay alive while the service answers. The application's quit
// ends a request as the client's own failure.
//
// Binding the document events (the owner does this once):
//   http.OnDocBegin = [this] { return httpDocBegin(); };  // open the reply file, SetRcvdStream()
//   http.OnDocEnd   = [this] { httpDocEnd(); };           // SetRcvdStream(nullptr), close it
// or simply BindReplyFile(http, replyFile) from service/reply_file.h.
class TQtHttpCli : public QObject, public THttpClient {
    Q_OBJECT
public:
    explicit TQtHttpCli(QObject* parent = nullptr);
    ~TQtHttpCli() override;

private:
    void Connect(const std::string& host, std::uint16_t port, bool secure) override;
    void Send(std::string bytes) override;
    void Disconnect() override;
    void WaitForEnd() override;
    void RequestEnded() override;

    void ConnectSignals();
    void OnReadyRead();
    void OnDisconnected();
    void OnSocketError();
    void OnSslErrors(const QList<QSslError>& errors);

    struct TSocketDeleter {
        void operator()(QTcpSocket* socket) const;
    };

    bool reading_ = false;
    bool closePending_ = false;
    // Whether the connection is to be secure, and whether its TCP part stands yet: a failure
    // between the two is the TLS handshake's.
    bool secure_ = false;
    bool tcpConnected_ = false;
    std::unique_ptr<QTcpSocket, TSocketDeleter> socket_;
    QEventLoop* waitLoop_ = nullptr;
};
