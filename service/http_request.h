#pragma once

#include <QByteArray>
#include <QUrl>

// The header values a request carries besides its address and length.
struct THttpRequestHeaders {
    QByteArray accept;
    QByteArray contentType; // sent with a POST only
    QByteArray agent;
};

// The bytes of an HTTP/1.0 request: the request line, then Accept, Content-Type, User-Agent,
// Host and Content-Length, each ended by CR LF, an empty line and the body. A GET carries
// neither Content-Type nor Content-Length nor a body. Host names the port only when it is
// not 80.
QByteArray HttpRequestBytes(
    const QByteArray& method, const QUrl& url, const QByteArray& body, const THttpRequestHeaders& headers);
