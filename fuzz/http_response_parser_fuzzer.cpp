// The HTTP response parser on any bytes a service may send. However the bytes are cut into
// reads (whole, one byte at a time, or in random pieces) the head, the decoded body, the stage
// and the error are the same; the result is consistent with itself; and bytes that come after
// the reply is complete or has failed change nothing.
//
// Input: one byte choosing the limits and whether the connection closes, one byte seeding the
// random cuts, then the response.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "service/http/http_response_parser.h"

namespace {

using TParser = THttpResponseParser;

THttpResponse Finish(const TParser& parser, std::string body)
{
    THttpResponse response;
    response.head = parser.Head();
    response.body = std::move(body);
    response.stage = parser.Stage();
    response.error = parser.Error();
    return response;
}

THttpResponse ByteByByte(std::string_view bytes, bool closed, TParser::TLimits limits)
{
    TParser parser(limits);
    std::string body;
    for (const char c : bytes)
        parser.Feed(std::string_view(&c, 1), body);
    if (closed)
        parser.Close();
    return Finish(parser, std::move(body));
}

THttpResponse InRandomPieces(std::string_view bytes, bool closed, TParser::TLimits limits, std::uint8_t seed)
{
    TParser parser(limits);
    std::string body;
    fuzz::TSplitter splitter(seed);
    while (!bytes.empty()) {
        const std::size_t take = 1 + splitter.Next(std::min<std::size_t>(bytes.size(), 64));
        parser.Feed(bytes.substr(0, take), body);
        bytes.remove_prefix(take);
    }
    // An empty read is no read at all.
    parser.Feed({}, body);
    if (closed)
        parser.Close();
    return Finish(parser, std::move(body));
}

bool StatusWithoutBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

void CheckConsistent(const THttpResponse& response, std::string_view bytes, TParser::TLimits limits)
{
    using TStage = TParser::TStage;
    FUZZ_REQUIRE((response.stage == TStage::Failed) == (response.error != THttpParseError::None));
    FUZZ_REQUIRE(response.body.size() <= bytes.size());
    const bool head_complete = response.stage == TStage::Body || response.stage == TStage::Complete;
    if (head_complete)
        FUZZ_REQUIRE(response.head.status >= 0 && response.head.status <= 999);
    if (response.stage == TStage::StatusLine || response.stage == TStage::Headers)
        FUZZ_REQUIRE(response.body.empty());
    // A declared length frames the body exactly, unless the body is chunked.
    const bool chunked = response.head.chunked && !StatusWithoutBody(response.head.status);
    if (head_complete && response.head.contentLength && !chunked) {
        FUZZ_REQUIRE(response.body.size() <= *response.head.contentLength);
        if (response.stage == TStage::Complete)
            FUZZ_REQUIRE(response.body.size() == *response.head.contentLength);
    }
    // Whatever the header holds, the parser never keeps more than the limits allow of it.
    FUZZ_REQUIRE(response.head.reason.size() <= limits.maxLineLength);
    if (response.head.location)
        FUZZ_REQUIRE(response.head.location->size() <= limits.maxLineLength);
    FUZZ_REQUIRE(response.head.contentType.size() <= limits.maxLineLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool closed = (data[0] & 1) != 0;
    TParser::TLimits limits;
    if ((data[0] & 2) != 0) {
        // Small limits, so that the inputs reach them.
        limits.maxLineLength = 1 + (data[0] >> 2) % 48;
        limits.maxHeaderCount = (data[0] >> 4) % 6;
    }
    const std::uint8_t seed = data[1];
    const std::string_view bytes = fuzz::AsText(data + 2, size - 2);

    const THttpResponse whole = ParseHttpResponse(bytes, closed, limits);
    CheckConsistent(whole, bytes, limits);
    FUZZ_REQUIRE(ByteByByte(bytes, closed, limits) == whole);
    FUZZ_REQUIRE(InRandomPieces(bytes, closed, limits, seed) == whole);

    // Once the reply is over, whatever else the service sends is ignored.
    const THttpResponse before_close = ParseHttpResponse(bytes, false, limits);
    if (before_close.stage == TParser::TStage::Complete || before_close.stage == TParser::TStage::Failed) {
        TParser parser(limits);
        std::string body;
        parser.Feed(bytes, body);
        parser.Feed(bytes, body);
        parser.Feed("HTTP/1.0 200 OK\r\n\r\nmore", body);
        if (closed)
            parser.Close();
        FUZZ_REQUIRE(Finish(parser, std::move(body)) == whole);
    }
    return 0;
}
