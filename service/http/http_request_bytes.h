#pragma once

#include "service/http/http_url.h"

#include <string>
#include <string_view>

// The header values a request carries besides its address and length; the defaults are the
// program's own.
struct THttpHeaderValues {
    std::string accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    std::string contentType = "application/x-www-form-urlencoded"; // sent with a POST only
    std::string agent = "Mozilla/3.0 (compatible)";
};

// The bytes of an HTTP/1.0 request: the request line, then Accept, Content-Type, User-Agent,
// Host and Content-Length, each ended by CR LF, an empty line and the body. A GET carries
// neither Content-Type nor Content-Length nor a body. The request line names the path ("/"
// when it is empty) and the query; Host names the port only when it is not the scheme's own
// (80, or 443 for https).
std::string HttpRequestBytes(
    std::string_view method, const THttpUrl& url, std::string_view body, const THttpHeaderValues& headers);
