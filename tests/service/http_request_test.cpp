/*
 * Checks the HTTP/1.0 request bytes built from a QUrl, a QByteArray body and a set of header
 * values. The tests share one constant set of headers and differ in method, URL and body, so each
 * difference in the output comes from those three.
 */
#include "service/http_request.h"

#include <gtest/gtest.h>

namespace {

const THttpRequestHeaders kHeaders{"*/*", "application/x-www-form-urlencoded", "Mozilla/3.0 (compatible)"};

TEST(HttpRequest, PostCarriesItsHeadersInOrderAndTheBodyAsItIs)
{
    const QByteArray body = "waypoints=:GC&1:GC 2:GC%3:GC+4";
    // Header order is part of the check, since the whole request is compared. The 30 in
    // Content-Length is the size of the unencoded body.
    EXPECT_EQ(HttpRequestBytes("POST", QUrl("http://ratings.tavorine.example/api.php"), body, kHeaders),
        QByteArray("POST /api.php HTTP/1.0\r\n"
                   "Accept: */*\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n"
                   "User-Agent: Mozilla/3.0 (compatible)\r\n"
                   "Host: ratings.tavorine.example\r\n"
                   "Content-Length: 30\r\n"
                   "\r\n"
                   "waypoints=:GC&1:GC 2:GC%3:GC+4"));
}

TEST(HttpRequest, HostNamesThePortOnlyWhenItIsNot80)
{
    EXPECT_TRUE(HttpRequestBytes("GET", QUrl("http://h:80/x"), {}, kHeaders).contains("\r\nHost: h\r\n"));
    EXPECT_TRUE(HttpRequestBytes("GET", QUrl("http://h:8080/x"), {}, kHeaders).contains("\r\nHost: h:8080\r\n"));
    // The brackets must stay around an IPv6 address, or the port's colon could not be told from
    // the address's own.
    EXPECT_TRUE(HttpRequestBytes("GET", QUrl("http://[::1]:81/x"), {}, kHeaders).contains("\r\nHost: [::1]:81\r\n"));
}

TEST(HttpRequest, GetHasNoBodyNoContentTypeAndKeepsTheQuery)
{
    // Both a body and a content type are passed in here, and GET must drop both.
    EXPECT_EQ(HttpRequestBytes("GET", QUrl("http://h/a/b.txt?x=1"), "ignored", kHeaders),
        QByteArray("GET /a/b.txt?x=1 HTTP/1.0\r\n"
                   "Accept: */*\r\n"
                   "User-Agent: Mozilla/3.0 (compatible)\r\n"
                   "Host: h\r\n"
                   "\r\n"));
    EXPECT_TRUE(HttpRequestBytes("GET", QUrl("http://h"), {}, kHeaders).startsWith("GET / HTTP/1.0\r\n"));
}

} // namespace
