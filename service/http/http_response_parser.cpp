#include "service/http/http_response_parser.h"

#include "core/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A reply of these statuses has no body unless it declares a length.
bool StatusWithoutBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Transfer-Encoding lists codings in the order they were applied; only a chunked last one
// decides how the body is framed.
bool EndsWithChunked(std::string_view value)
{
    const auto comma = value.rfind(',');
    // "gzip, chunked" leaves " chunked", which matches once trimmed; "chunked, gzip" does not
    // match.
    const auto last = Trim(comma == std::string_view::npos ? value : value.substr(comma + 1));
    return EqualsIgnoringCase(last, "chunked");
}

} // namespace

void THttpResponseParser::Feed(std::string_view bytes, std::string& body)
{
    if (closed_)
        return;
    while (!bytes.empty()) {
        switch (stage_) {
        case TStage::StatusLine:
            if (TakeLine(bytes))
                HandleStatusLine();
            break;
        case TStage::Headers:
            if (TakeLine(bytes))
                HandleHeaderLine();
            break;
        case TStage::Body:
            if (bodyMode_ == TBodyMode::UntilClose) {
                body.append(bytes);
                bytes = {};
            } else if (bodyMode_ == TBodyMode::Length) {
                // The minimum is taken in 64 bits and is at most bytes.size(), so the cast loses
                // nothing even when the declared length does not fit size_t. Bytes beyond the
                // length stay in the view and are dropped on the next turn of the loop.
                const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
                body.append(bytes.substr(0, take));
                bytes.remove_prefix(take);
                remaining_ -= take;
                if (remaining_ == 0)
                    stage_ = TStage::Complete;
            } else {
                FeedChunked(bytes, body);
            }
            break;
        case TStage::Complete:
        case TStage::Failed: return;
        }
    }
}

void THttpResponseParser::Close()
{
    closed_ = true;
    // The close is a proper end only for a body that runs until it. Other stages stay as they are,
    // so Stage() still shows where the reply stopped.
    if (stage_ == TStage::Body && bodyMode_ == TBodyMode::UntilClose)
        stage_ = TStage::Complete;
}

// Gathers one line in line_ and returns true when its line feed has come: "HTTP/1.0 2" gives
// false, and "00 OK" with its line end then completes "HTTP/1.0 200 OK". The finished line stays
// there for its handler; lineComplete_ makes the next call clear it first.
bool THttpResponseParser::TakeLine(std::string_view& bytes)
{
    if (lineComplete_) {
        line_.clear();
        lineComplete_ = false;
    }
    const auto end = bytes.find('\n');
    line_.append(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // Checked on what has gathered so far, so a line too long fails the same way whether it
    // came whole or in pieces, and the parser never holds more than one line's worth.
    if (line_.size() > limits_.maxLineLength) {
        Fail(THttpParseError::HeaderLineTooLong);
        return false;
    }
    if (end == std::string_view::npos)
        return false;
    // The carriage return may have come in an earlier piece, so it is looked for in line_ rather
    // than in bytes. A line ended by a bare line feed is accepted too.
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    lineComplete_ = true;
    return true;
}

void THttpResponseParser::HandleStatusLine()
{
    // "HTTP/1.0 200 OK"; the reason phrase may be missing.
    const std::string_view line = line_;
    const auto firstSpace = line.find(' ');
    if (line.substr(0, 5) != "HTTP/" || firstSpace == std::string_view::npos)
        return Fail(THttpParseError::BadStatusLine);
    std::string_view rest = line.substr(firstSpace + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const std::string_view code = rest.substr(0, 3);
    // "200" alone passes, while "2000" fails because its fourth character is not a space. The
    // length check also keeps rest.substr(3) below within range.
    if (code.size() != 3 || !IsDigits(code) || (rest.size() > 3 && rest[3] != ' '))
        return Fail(THttpParseError::BadStatusLine);
    head_.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    head_.reason = std::string(Trim(rest.substr(3)));
    stage_ = TStage::Headers;
}

void THttpResponseParser::HandleHeaderLine()
{
    if (line_.empty())
        return StartBody();
    if (++headerCount_ > limits_.maxHeaderCount)
        return Fail(THttpParseError::TooManyHeaders);
    const std::string_view line = line_;
    const auto colon = line.find(':');
    // Folded continuation lines and lines without a name carry nothing this client uses.
    if (IsBlank(line.front()) || colon == std::string_view::npos)
        return;
    const std::string name = AsciiLowered(Trim(line.substr(0, colon)));
    const std::string_view value = Trim(line.substr(colon + 1));

    if (name == "location") {
        head_.location = std::string(value);
    } else if (name == "content-type") {
        head_.contentType = AsciiLowered(Trim(value.substr(0, value.find(';'))));
    } else if (name == "content-length") {
        std::uint64_t length = 0;
        const auto* first = value.data();
        const auto* last = value.data() + value.size();
        const auto [end, error] = std::from_chars(first, last, length);
        if (!IsDigits(value) || error != std::errc() || end != last)
            return Fail(THttpParseError::BadContentLength);
        if (head_.contentLength && *head_.contentLength != length)
            return Fail(THttpParseError::BadContentLength);
        head_.contentLength = length;
    } else if (name == "transfer-encoding") {
        head_.chunked = EndsWithChunked(value);
    }
}

void THttpResponseParser::StartBody()
{
    stage_ = TStage::Body;
    // The order matters: chunked framing wins over a Content-Length sent beside it.
    if (head_.chunked && !StatusWithoutBody(head_.status)) {
        bodyMode_ = TBodyMode::Chunked;
        chunkStage_ = TChunkStage::Size;
    } else if (head_.contentLength) {
        bodyMode_ = TBodyMode::Length;
        remaining_ = *head_.contentLength;
        // Completed here because Feed's loop does not run without bytes; otherwise an empty body
        // would leave the reply unfinished.
        if (remaining_ == 0)
            stage_ = TStage::Complete;
    } else if (StatusWithoutBody(head_.status)) {
        bodyMode_ = TBodyMode::None;
        stage_ = TStage::Complete;
    } else {
        bodyMode_ = TBodyMode::UntilClose;
    }
}

// Takes one step for each call, and Feed calls again while bytes remain. For a chunk "5", "hello"
// and a last chunk "0", Size reads 5, Data copies five bytes, DataEnd takes the line end after
// them, Size reads 0, and Trailer completes the reply at the empty line.
void THttpResponseParser::FeedChunked(std::string_view& bytes, std::string& body)
{
    switch (chunkStage_) {
    case TChunkStage::Size: {
        if (!TakeLine(bytes))
            return;
        // Anything after a semicolon is a chunk extension and is ignored: "1A;name=value" is read
        // as hexadecimal 1A, a chunk of 26 bytes.
        std::string_view size = Trim(std::string_view(line_).substr(0, line_.find(';')));
        const auto* first = size.data();
        const auto* last = size.data() + size.size();
        const auto [end, error] = std::from_chars(first, last, remaining_, 16);
        if (size.empty() || error != std::errc() || end != last)
            return Fail(THttpParseError::BadChunk);
        chunkStage_ = remaining_ == 0 ? TChunkStage::Trailer : TChunkStage::Data;
        return;
    }
    case TChunkStage::Data: {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
        body.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        remaining_ -= take;
        if (remaining_ == 0)
            chunkStage_ = TChunkStage::DataEnd;
        return;
    }
    case TChunkStage::DataEnd:
        if (!TakeLine(bytes))
            return;
        // Only a line end may follow the data; anything else means that the chunk did not match
        // its stated size.
        if (!line_.empty())
            return Fail(THttpParseError::BadChunk);
        chunkStage_ = TChunkStage::Size;
        return;
    case TChunkStage::Trailer:
        if (!TakeLine(bytes))
            return;
        // Trailer lines are dropped, but they count toward the same limit as the header lines
        // before the body.
        if (line_.empty())
            stage_ = TStage::Complete;
        else if (++headerCount_ > limits_.maxHeaderCount)
            Fail(THttpParseError::TooManyHeaders);
        return;
    }
}

void THttpResponseParser::Fail(THttpParseError error)
{
    stage_ = TStage::Failed;
    error_ = error;
    // Callers may hold views into line_, so they have to return right after Fail without reading
    // them again.
    line_.clear();
    line_.shrink_to_fit();
}

THttpResponse ParseHttpResponse(std::string_view bytes, bool closed, THttpResponseParser::TLimits limits)
{
    THttpResponseParser parser(limits);
    THttpResponse response;
    parser.Feed(bytes, response.body);
    // Without the close, a body that has no declared end stays at the Body stage, however many
    // bytes were given.
    if (closed)
        parser.Close();
    response.head = parser.Head();
    response.stage = parser.Stage();
    response.error = parser.Error();
    return response;
}
