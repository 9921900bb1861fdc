#include "service/http_request.h"

QByteArray HttpRequestBytes(const QByteArray& method, const QUrl& url, const QByteArray& body,
                            const THttpRequestHeaders& headers)
{
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(80) != 80)
        host += ':' + QByteArray::number(url.port());

    const bool post = method == "POST";
    QByteArray request = method + ' ' + path + " HTTP/1.0\r\n";
    request += "Accept: " + headers.accept + "\r\n";
    if (post)
        request += "Content-Type: " + headers.contentType + "\r\n";
    request += "User-Agent: " + headers.agent + "\r\n";
    request += "Host: " + host + "\r\n";
    if (post)
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n";
    if (post)
        request += body;
    return request;
}
