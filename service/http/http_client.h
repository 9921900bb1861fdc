#pragma once

#include "core/http_cli.h"
#include "service/http/http_request_bytes.h"
#include "service/http/http_response_parser.h"
#include "service/http/http_url.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The HTTP/1.0 client, written once for every platform: one request at a time, each on a
// connection of its own; the request bytes, the reading of the reply, the document events,
// the body's delivery, new locations and failures. A transport (service/transports/) derives
// from it and brings only the sockets: connect, write, read, wait and drop. It reports back
// through Connected, Arrived, Closed and Fail.
//
// The document events and the receive stream follow the rules of THttpTransport
// (core/http_cli.h); the owner of the reply file binds them once, most simply with
// BindReplyFile(http, replyFile) from service/reply_file.h.
class THttpClient : public THttpTransport {
public:
    // What the client keeps of a reply's header is bounded by these; past them the request
    // fails like the client's own failures.
    using TLimits = THttpResponseParser::TLimits;

    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // THttpTransport. Post fails (false) for a final status above 401 and for the client's own
    // failures, which count as status 404: no such host, no connection, a certificate that
    // does not hold, aborted, the application quitting, a broken reply header, more than
    // kMaxRelocations new locations, a new location that would leave https for http.
    bool Post(const std::string& url, const std::string& body) override;
    void Abort() override;
    std::string DocName() const override;
    // After a request that did not fail, kind None with the address it ended at.
    THttpFailure LastFailure() const override { return failure_; }
    bool Relocating() const override;

    // The request headers' values; the defaults are the program's own.
    THttpHeaderValues Headers;
    TLimits Limits{};

    static constexpr int kMaxRelocations = 10;
    static constexpr int kOwnFailureStatus = 404;

    // The status of the last reply (kOwnFailureStatus after the client's own failure, 0 when
    // no status line came), and the reason phrase that went with it.
    int StatusCode() const { return statusCode_; }
    std::string ReasonPhrase() const { return reasonPhrase_; }
    bool Busy() const { return busy_; }

protected:
    THttpClient() = default;
    ~THttpClient() override = default;

    // The transport's part. Connect starts reaching `host` (a name, or an IPv6 address without
    // brackets) at `port`, inside TLS when `secure` (the certificate checked against the
    // system's trusted roots and `host`), and reports Connected() once the connection stands, or Fail() with the reason
    // when no address takes it; Send writes all of `bytes` as the connection takes them; Disconnect
    // drops the connection or its making, after which it reports nothing more; WaitForEnd
    // keeps the application's events running until Finished() (ending the request with
    // Fail(Aborted) when the application quits); RequestEnded tells a waiting WaitForEnd to return.
    virtual void Connect(const std::string& host, std::uint16_t port, bool secure) = 0;
    virtual void Send(std::string bytes) = 0;
    virtual void Disconnect() = 0;
    virtual void WaitForEnd() = 0;
    virtual void RequestEnded() { }

    // What the transport reports. Arrived takes bytes of the reply in their order and returns
    // false when it wants no more from this connection; Closed tells that the peer closed the
    // connection, or that it broke, after the request went out (every byte that came before
    // it has been handed to Arrived); Fail ends the request as the client's own failure, for
    // the reason given.
    void Connected();
    bool Arrived(std::string_view bytes);
    void Closed();
    void Fail(THttpFailureKind why);

    bool Finished() const { return finished_; }
    // Whether the connection of the current request stands and the request went out on it.
    bool RequestSent() const { return connected_; }
    // Whether the current connection's reply still takes bytes or its end.
    bool Reading() const { return !finished_ && parser_ && !parser_->Closed(); }
    // Tells a handler's caller whether the request it belonged to is still the current one.
    std::uint64_t RequestId() const { return requestId_; }

private:
    void StartRequest();
    bool DeliverBody(const std::string& bytes);
    void ReplyDone();
    void Finish(bool failed);
    // The address the request is at now, as the failure names it.
    void NoteAddress(const std::string& text);

    bool busy_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool connected_ = false;
    bool docBegun_ = false;
    std::uint64_t requestId_ = 0;
    int statusCode_ = 0;
    std::string reasonPhrase_;
    std::string docName_;
    int relocations_ = 0;
    std::optional<THttpUrl> url_;
    std::string method_;
    std::string body_;
    std::unique_ptr<THttpResponseParser> parser_;
    THttpFailure failure_;
};
