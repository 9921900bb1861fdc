#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads an HTTP/1.x response as it comes off the connection: the status line, the header
// lines, then the body (a declared length, a chunked body, or everything up to the close).
// Plain C++ over bytes, so the same input gives the same result however it is cut into
// pieces; the client feeds it whatever each read brought.

enum class THttpParseError {
    None,
    BadStatusLine,     // the first line is not "HTTP/x.y NNN reason"
    HeaderLineTooLong, // a status, header or chunk-size line past TLimits::maxLineLength
    TooManyHeaders,    // more header lines than TLimits::maxHeaderCount
    BadContentLength,  // not a decimal number, too large, or two different values
    BadChunk,          // a chunk-size line that is not hex, or a chunk not followed by a line end
};

// What the client needs of the reply's header.
struct THttpResponseHead {
    int status = 0;
    std::string reason;
    std::optional<std::string> location; // the Location header, trimmed
    std::string contentType;             // media type only, lower case, no parameters
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;

    bool operator==(const THttpResponseHead&) const = default;
};

class THttpResponseParser {
public:
    // Bounds on what the parser keeps in memory: one line at a time (its bytes before the LF,
    // a CR included), a limited number of them.
    struct TLimits {
        std::size_t maxLineLength = 8192;
        std::size_t maxHeaderCount = 100;
    };

    enum class TStage {
        StatusLine, // waiting for the status line
        Headers,    // the status line is in, waiting for the empty line
        Body,       // the header is complete; body bytes may follow
        Complete,   // the body is complete (or the reply has none); later bytes are ignored
        Failed,     // see Error(); later bytes are ignored
    };

    THttpResponseParser() = default;
    explicit THttpResponseParser(TLimits limits) : limits_(limits) { }

    // Takes the next bytes of the connection. Decoded body bytes are appended to `body`.
    void Feed(std::string_view bytes, std::string& body);

    // The connection has closed. A body read up to the close is complete then; a body cut
    // short stays in the Body stage, a header cut short in Headers, a missing status line
    // in StatusLine: the caller decides what each means, with Closed() telling it.
    void Close();

    TStage Stage() const { return stage_; }
    bool HeadComplete() const { return stage_ == TStage::Body || stage_ == TStage::Complete; }
    bool Closed() const { return closed_; }
    THttpParseError Error() const { return error_; }
    const THttpResponseHead& Head() const { return head_; }

private:
    enum class TBodyMode { None, Length, Chunked, UntilClose };
    enum class TChunkStage { Size, Data, DataEnd, Trailer };

    // Gathers one line; returns true with `line_` holding it (line end removed) when complete.
    bool TakeLine(std::string_view& bytes);
    void HandleStatusLine();
    void HandleHeaderLine();
    void StartBody();
    void FeedChunked(std::string_view& bytes, std::string& body);
    void Fail(THttpParseError error);

    TLimits limits_{};
    TStage stage_ = TStage::StatusLine;
    THttpParseError error_ = THttpParseError::None;
    bool closed_ = false;
    THttpResponseHead head_;
    std::size_t headerCount_ = 0;
    std::string line_;
    bool lineComplete_ = false;

    TBodyMode bodyMode_ = TBodyMode::None;
    std::uint64_t remaining_ = 0; // bytes left of the declared length or of the current chunk
    TChunkStage chunkStage_ = TChunkStage::Size;
};

// The whole response at once: the head, the decoded body, the stage reached and the error.
// `closed` says whether the connection closed after `bytes`.
struct THttpResponse {
    THttpResponseHead head;
    std::string body;
    THttpResponseParser::TStage stage = THttpResponseParser::TStage::StatusLine;
    THttpParseError error = THttpParseError::None;

    bool operator==(const THttpResponse&) const = default;
};

THttpResponse ParseHttpResponse(std::string_view bytes, bool closed, THttpResponseParser::TLimits limits = {});
