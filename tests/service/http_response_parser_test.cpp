/*
 * Checks that the incremental HTTP response parser gives the right stage, status, body and error
 * for whole, cut-short and broken replies. The control flow is the same throughout: Feed appends
 * decoded bytes to a body the caller owns, Close reports the end of the connection, and then the
 * head, stage and error are read. The table tests parse each reply at once and again in pieces and
 * require equal results, because a network may split data at any byte. Further tests cover header
 * values, limits and surplus input.
 */
#include "service/http/http_response_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TStage = THttpResponseParser::TStage;

// Feeds `bytes` in pieces of `piece` bytes.
THttpResponse ParseInPieces(
    std::string_view bytes, std::size_t piece, bool closed, THttpResponseParser::TLimits limits = {})
{
    THttpResponseParser parser(limits);
    THttpResponse response;
    // The piece size must not be zero, or the loop would not advance. substr shortens the last
    // piece by itself.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        parser.Feed(bytes.substr(at, piece), response.body);
    // Close must come after the last Feed: a body without a stated length is complete only once
    // the connection ends.
    if (closed)
        parser.Close();
    response.head = parser.Head();
    response.stage = parser.Stage();
    response.error = parser.Error();
    return response;
}

// One reply and the state expected after it. The closed flag tells whether Close follows the
// bytes, and status is 0 when no full status line came. There is no error field because these
// cases all expect None: a reply that is cut short stays at the stage it reached and does not
// fail.
struct TResponseCase {
    const char* name;
    std::string bytes;
    bool closed;
    TStage stage;
    int status;
    std::string body;
};

// In the chunked row the sizes are hexadecimal: 3 takes ":A=", then A takes the ten bytes
// "4.5:B=2/5x", while the extension and the trailer line are skipped. A stated length of 5 takes
// ":A=12" and leaves "extra". A 204 has no body by default, but a Content-Length of 3 on it is
// still honoured.
const std::vector<TResponseCase> kResponses = {
    {"length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n:A=12extra", false, TStage::Complete, 200, ":A=12"},
    {"until close", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n:A=1\r\n:B=2", true, TStage::Complete, 200,
        ":A=1\r\n:B=2"},
    {"until close, still open", "HTTP/1.0 200 OK\r\n\r\n:A=1", false, TStage::Body, 200, ":A=1"},
    {"chunked",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n:A=\r\nA;ext=1\r\n4.5:B=2/5x\r\n0\r\nX-T: 1\r\n\r\n",
        false, TStage::Complete, 200, ":A=4.5:B=2/5x"},
    {"chunked beats length",
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", false,
        TStage::Complete, 200, "ab"},
    {"bare LF lines", "HTTP/1.0 401 Unauthorized\nContent-Length: 2\n\nno", false, TStage::Complete, 401, "no"},
    {"zero length", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nignored", true, TStage::Complete, 200, ""},
    {"204 has no body", "HTTP/1.0 204 No Content\r\n\r\nignored", true, TStage::Complete, 204, ""},
    {"304 has no body", "HTTP/1.0 304 Not Modified\r\n\r\n", false, TStage::Complete, 304, ""},
    {"100 has no body", "HTTP/1.1 100 Continue\r\n\r\n", false, TStage::Complete, 100, ""},
    {"204 with a length", "HTTP/1.0 204 No Content\r\nContent-Length: 3\r\n\r\nabc", false, TStage::Complete, 204,
        "abc"},
    {"no reason phrase", "HTTP/1.0 500\r\n\r\n", true, TStage::Complete, 500, ""},
    {"length cut short", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, TStage::Body, 200, "abc"},
    {"header cut short", "HTTP/1.0 200 OK\r\nContent-Le", true, TStage::Headers, 200, ""},
    {"status line cut short", "HTTP/1.0 20", true, TStage::StatusLine, 0, ""},
    {"nothing at all", "", true, TStage::StatusLine, 0, ""},
    {"folded and nameless lines", "HTTP/1.0 200 OK\r\n continued\r\nnonsense\r\n\r\nx", true, TStage::Complete, 200,
        "x"},
};

class ResponseTest : public testing::TestWithParam<TResponseCase> { };

TEST_P(ResponseTest, GivesTheSameResultWholeByteByByteAndCutAnywhere)
{
    const TResponseCase& c = GetParam();
    const THttpResponse whole = ParseHttpResponse(c.bytes, c.closed);
    EXPECT_EQ(whole.stage, c.stage);
    EXPECT_EQ(whole.head.status, c.status);
    EXPECT_EQ(whole.body, c.body);
    EXPECT_EQ(whole.error, THttpParseError::None);
    EXPECT_EQ(ParseInPieces(c.bytes, 1, c.closed), whole);
    // The cut runs from 0 up to and including the full size, so one of the two pieces is empty at
    // either end, and an empty Feed must change nothing.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        // A parser keeps its state between calls, so each cut needs a fresh one.
        THttpResponseParser parser;
        THttpResponse response;
        parser.Feed(std::string_view(c.bytes).substr(0, cut), response.body);
        parser.Feed(std::string_view(c.bytes).substr(cut), response.body);
        if (c.closed)
            parser.Close();
        response.head = parser.Head();
        response.stage = parser.Stage();
        response.error = parser.Error();
        EXPECT_EQ(response, whole) << "cut at " << cut;
    }
}

// GoogleTest wants unique test names without spaces or punctuation, so "until close, still open"
// becomes until_close__still_open. Two row names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Responses, ResponseTest, testing::ValuesIn(kResponses), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(HttpResponseParser, EveryPrefixOfAResponseIsIncompleteUntilItsLastByte)
{
    const std::string response = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n:A=1";
    // Stops one byte short of the full reply. A prefix must be neither Complete nor Failed, so
    // that a caller can tell waiting for more from a broken reply.
    for (std::size_t length = 0; length < response.size(); ++length) {
        const THttpResponse prefix = ParseHttpResponse(std::string_view(response).substr(0, length), false);
        EXPECT_NE(prefix.stage, TStage::Complete) << length;
        EXPECT_NE(prefix.stage, TStage::Failed) << length;
    }
    EXPECT_EQ(ParseHttpResponse(response, false).stage, TStage::Complete);
}

TEST(HttpResponseParser, KeepsWhatTheClientUsesOfTheHeader)
{
    // Header names match in any case, the location loses the spaces around it, and the content
    // type is lower-cased and cut at the semicolon.
    const THttpResponse response = ParseHttpResponse(
        "HTTP/1.0 302 Found\r\nlocation:  /next/ratings.txt \r\nContent-Type: Text/HTML; charset=x\r\n"
        "Content-Length: 0\r\n\r\n",
        false);
    EXPECT_EQ(response.head.status, 302);
    EXPECT_EQ(response.head.reason, "Found");
    EXPECT_EQ(response.head.location, "/next/ratings.txt");
    EXPECT_EQ(response.head.contentType, "text/html");
    EXPECT_EQ(response.head.contentLength, 0u);
}

struct TBrokenCase {
    const char* name;
    std::string bytes;
    THttpParseError error;
};

// Sizes that do not fit in 64 bits must fail and not wrap round to a small number. In the row
// without a line end, the chunk of size 1 takes "a", and "b" then stands where the CRLF belongs.
const std::vector<TBrokenCase> kBroken = {
    {"garbage", "garbage\r\n", THttpParseError::BadStatusLine},
    {"no status code", "HTTP/1.0 OK\r\n", THttpParseError::BadStatusLine},
    {"four digit status", "HTTP/1.0 2000 OK\r\n", THttpParseError::BadStatusLine},
    {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", THttpParseError::BadContentLength},
    {"huge length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
        THttpParseError::BadContentLength},
    {"two lengths", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
        THttpParseError::BadContentLength},
    {"length with text", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n", THttpParseError::BadContentLength},
    {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", THttpParseError::BadChunk},
    {"chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nabc\r\n",
        THttpParseError::BadChunk},
    {"chunk size too large", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n11111111111111111\r\n",
        THttpParseError::BadChunk},
};

class BrokenResponseTest : public testing::TestWithParam<TBrokenCase> { };

TEST_P(BrokenResponseTest, FailsWholeAndByteByByte)
{
    const TBrokenCase& c = GetParam();
    const THttpResponse whole = ParseHttpResponse(c.bytes, false);
    EXPECT_EQ(whole.stage, TStage::Failed);
    EXPECT_EQ(whole.error, c.error);
    // The pieces after the failing byte are still fed, so this also requires that they leave the
    // result as it was.
    EXPECT_EQ(ParseInPieces(c.bytes, 1, false), whole);
}

INSTANTIATE_TEST_SUITE_P(Broken, BrokenResponseTest, testing::ValuesIn(kBroken), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(HttpResponseParser, FailsOnALineLongerThanItsLimitWithoutHoldingIt)
{
    const THttpResponseParser::TLimits limits{64, 100};
    const std::string longHeader = "HTTP/1.0 200 OK\r\nX-Long: " + std::string(1000, 'a');
    // The long line has no line end, so the parser must fail on the count alone and not wait for
    // an LF.
    EXPECT_EQ(ParseHttpResponse(longHeader, false, limits).error, THttpParseError::HeaderLineTooLong);
    EXPECT_EQ(ParseInPieces(longHeader, 1, false, limits).error, THttpParseError::HeaderLineTooLong);
    // A line just at the limit (its bytes before the LF, CR included) passes.
    const std::string atLimit = "HTTP/1.0 200 OK\r\nX: " + std::string(60, 'a') + "\r\n\r\n";
    // "X: " is 3 bytes, the value 60 and the CR 1, which makes exactly 64.
    EXPECT_EQ(ParseHttpResponse(atLimit, true, limits).stage, TStage::Complete);
    // The status line and chunk-size lines are lines too.
    EXPECT_EQ(ParseHttpResponse("HTTP/1.0 200 " + std::string(100, 'a'), false, limits).error,
        THttpParseError::HeaderLineTooLong);
    // A hundred zeros are valid hex digits with the value 0, so the line limit is what refuses
    // them.
    EXPECT_EQ(ParseHttpResponse(
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(100, '0'), false, limits)
                  .error,
        THttpParseError::HeaderLineTooLong);
}

TEST(HttpResponseParser, FailsPastTheHeaderCountLimit)
{
    const THttpResponseParser::TLimits limits{8192, 3};
    EXPECT_EQ(
        ParseHttpResponse("HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", true, limits).stage, TStage::Complete);
    // The fourth header fails as its line ends, before the blank line that would close the header.
    EXPECT_EQ(ParseHttpResponse("HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n", false, limits).error,
        THttpParseError::TooManyHeaders);
}

TEST(HttpResponseParser, IgnoresBytesAfterTheEndOrAfterAFailure)
{
    THttpResponseParser parser;
    std::string body;
    // The surplus "b" arrives in the same Feed as the end of the body, and "cd" in a later one;
    // both must be dropped.
    parser.Feed("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nab", body);
    parser.Feed("cd", body);
    EXPECT_EQ(body, "a");
    THttpResponseParser failed;
    // The same body string is passed on purpose: it still holds "a" at the end, which shows that
    // the failed parser appended nothing. Close must not turn Failed into another stage.
    failed.Feed("nonsense\r\nHTTP/1.0 200 OK\r\n\r\nbody", body);
    failed.Close();
    EXPECT_EQ(failed.Stage(), TStage::Failed);
    EXPECT_EQ(body, "a");
}

} // namespace
