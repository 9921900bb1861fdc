/*
 * Checks, byte for byte, the HTTP/1.0 request text built from a method, a parsed address, a body
 * and header values. The tests go through one helper that parses the address and passes empty
 * header values, so the defaults show; one test calls the builder directly to replace them.
 */
#include "service/http/http_request_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Request(std::string_view method, std::string_view url, std::string_view body = {})
{
    const std::optional<THttpUrl> address = ParseHttpUrl(url);
    // An address that does not parse gives a marker text, so the comparison fails instead of an
    // empty optional being read.
    return address ? HttpRequestBytes(method, *address, body, {}) : "(no address)";
}

TEST(HttpRequestBytes, PostCarriesTheProgramsHeadersInOrderAndTheBodyAsItIs)
{
    // The length counts the body as sent: 10 for "waypoints=" and four names of 5 make 30, with
    // "&", " ", "%" and "+" left unescaped.
    EXPECT_EQ(Request("POST", "http://ratings.tavorine.example/api.php", "waypoints=:GC&1:GC 2:GC%3:GC+4"),
        "POST /api.php HTTP/1.0\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "User-Agent: Mozilla/3.0 (compatible)\r\n"
        "Host: ratings.tavorine.example\r\n"
        "Content-Length: 30\r\n"
        "\r\n"
        "waypoints=:GC&1:GC 2:GC%3:GC+4");
}

TEST(HttpRequestBytes, SendsTheHeaderValuesItIsGiven)
{
    const THttpHeaderValues headers{"*/*", "text/plain", "Test"};
    EXPECT_EQ(HttpRequestBytes("POST", *ParseHttpUrl("http://h/x"), "", headers),
        "POST /x HTTP/1.0\r\nAccept: */*\r\nContent-Type: text/plain\r\nUser-Agent: Test\r\nHost: h\r\n"
        "Content-Length: 0\r\n\r\n");
}

// The default port goes by scheme: https leaves out 443 but writes 80.
TEST(HttpRequestBytes, HostNamesThePortOnlyWhenItIsNot80)
{
    EXPECT_NE(Request("GET", "http://h:80/x").find("\r\nHost: h\r\n"), std::string::npos);
    EXPECT_NE(Request("GET", "http://h:8080/x").find("\r\nHost: h:8080\r\n"), std::string::npos);
    EXPECT_NE(Request("GET", "https://h:443/x").find("\r\nHost: h\r\n"), std::string::npos);
    EXPECT_NE(Request("GET", "https://h:80/x").find("\r\nHost: h:80\r\n"), std::string::npos);
    EXPECT_NE(Request("GET", "http://[::1]:81/x").find("\r\nHost: [::1]:81\r\n"), std::string::npos);
}

TEST(HttpRequestBytes, GetHasNoBodyNoContentTypeAndKeepsTheQuery)
{
    EXPECT_EQ(Request("GET", "http://h/a/b.txt?x=1", "ignored"),
        "GET /a/b.txt?x=1 HTTP/1.0\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
        "User-Agent: Mozilla/3.0 (compatible)\r\n"
        "Host: h\r\n"
        "\r\n");
    // The 16 characters are the whole request line; an empty path is sent as "/".
    EXPECT_EQ(Request("GET", "http://h").substr(0, 16), "GET / HTTP/1.0\r\n");
    EXPECT_EQ(Request("GET", "http://h?q").substr(0, 18), "GET /?q HTTP/1.0\r\n");
}

} // namespace
