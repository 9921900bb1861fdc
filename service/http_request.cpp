/*
 * Converts Qt's address, body and header values to plain C++ types, lets the HttpRequestBytes
 * overload for THttpUrl build the request, and copies the result into a QByteArray.
 */
#include "service/http_request.h"

#include "service/http_request_bytes.h"

#include <string>
#include <string_view>

namespace {

std::string_view View(const QByteArray& bytes)
{
    // The view borrows the array's memory, so the array must outlive it; the explicit size keeps
    // zero bytes.
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

QByteArray HttpRequestBytes(
    const QByteArray& method, const QUrl& url, const QByteArray& body, const THttpRequestHeaders& headers)
{
    // The layout is the plain builder's, which the Winsock client uses too; QUrl has already
    // encoded the parts.
    THttpUrl address;
    address.host = url.host(QUrl::FullyEncoded).toStdString();
    address.port = static_cast<std::uint16_t>(url.port(80));
    address.path = url.path(QUrl::FullyEncoded).toStdString();
    // Tested separately so that a bare "?" is not lost.
    if (url.hasQuery())
        address.query = url.query(QUrl::FullyEncoded).toStdString();
    const std::string request = HttpRequestBytes(View(method), address, View(body),
        {headers.accept.toStdString(), headers.contentType.toStdString(), headers.agent.toStdString()});
    return QByteArray(request.data(), static_cast<qsizetype>(request.size()));
}
