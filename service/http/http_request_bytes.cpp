#include "service/http/http_request_bytes.h"

std::string HttpRequestBytes(
    std::string_view method, const THttpUrl& url, std::string_view body, const THttpHeaderValues& headers)
{
    std::string target = url.path.empty() ? std::string("/") : url.path;
    if (url.query)
        target += '?' + *url.query;
    std::string host = url.host.find(':') != std::string::npos ? '[' + url.host + ']' : url.host;
    if (url.port != DefaultPort(url.secure))
        host += ':' + std::to_string(url.port);

    const bool post = method == "POST";
    std::string request;
    request.reserve(256 + (post ? body.size() : 0));
    request.append(method).append(" ").append(target).append(" HTTP/1.0\r\n");
    request.append("Accept: ").append(headers.accept).append("\r\n");
    if (post)
        request.append("Content-Type: ").append(headers.contentType).append("\r\n");
    request.append("User-Agent: ").append(headers.agent).append("\r\n");
    request.append("Host: ").append(host).append("\r\n");
    if (post)
        request.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    request.append("\r\n");
    if (post)
        request.append(body);
    return request;
}
