#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/http_failure.h"

// The HTTP client as the ratings exchange drives it. The exchange knows nothing of sockets or
// files: the reply file in service/ stands behind this, in front of a transport, and tests put
// scripted fakes here.
class THttpCli {
public:
    // Takes the next piece of a reply; false when it wants no more.
    using TReplyPiece = std::function<bool(std::string_view piece)>;

    virtual ~THttpCli() = default;

    // Posts `body` (sent as it is) to `url` and returns once the request is over. While it
    // waits, the application's events keep running, so Cancel and the time-out can call Abort.
    // The reply body, if the reply brought one, has been kept under DocName(). Returns false
    // when the request failed: a final status above 401, the client's own failure (no such
    // host, no connection, aborted, quitting), or a reply body that could not be kept whole.
    virtual bool Post(const std::string& url, const std::string& body) = 0;

    // Ends a request in flight at once; does nothing when the client is idle.
    virtual void Abort() = 0;

    // The name under which the last reply body was kept ("api.php" for the service).
    virtual std::string DocName() const = 0;

    // Why the last Post failed; kind None after one that did not.
    virtual THttpFailure LastFailure() const { return {}; }

    // The document-end handler: closes the reply file if it is still open. Harmless when not.
    virtual void DocEnd() = 0;

    // Hands the reply kept under DocName() in this run to `take`, piece by piece from its
    // start, until `take` returns false or the reply ends. A request without a body keeps
    // nothing, so this reads the last reply of that name that this run kept. False when the
    // run kept none, or it cannot be read.
    virtual bool ReadReply(const TReplyPiece& take) = 0;

    // The run reads no more replies: what was kept of them goes now, so that nothing of the run
    // stays held while its closing messages are shown. Nothing to do for a client that keeps
    // nothing.
    virtual void ForgetReplies() { }
};

// A client that hands every call to another one: the base of decorators that change one call
// (the workflow's time-out around Post, a test's request counter).
class TForwardingHttpCli : public THttpCli {
public:
    explicit TForwardingHttpCli(THttpCli& client) : client_(client) { }

    bool Post(const std::string& url, const std::string& body) override { return client_.Post(url, body); }
    void Abort() override { client_.Abort(); }
    std::string DocName() const override { return client_.DocName(); }
    THttpFailure LastFailure() const override { return client_.LastFailure(); }
    void DocEnd() override { client_.DocEnd(); }
    bool ReadReply(const TReplyPiece& take) override { return client_.ReadReply(take); }
    void ForgetReplies() override { client_.ForgetReplies(); }

private:
    THttpCli& client_;
};

// Where a transport writes the body of a reply as it arrives (its receive stream).
class TRcvdStream {
public:
    virtual ~TRcvdStream() = default;

    // Keeps all of `bytes`, or returns false when it cannot. The transport then stops
    // receiving that reply: it drops the connection, as when OnDocBegin fails.
    virtual bool Write(std::string_view bytes) = 0;
};

// What a transport (the Qt client, the Winsock client) offers: one request at a time, the
// document events and the receive stream. Every transport follows these rules:
//
// OnDocBegin runs once per reply that brings body bytes, after its header (status and
// DocName() are final) and before the first byte goes to the receive stream; returning false
// makes the transport drop the connection, and the request ends as if the peer had closed it,
// its outcome decided by the status alone.
// Each piece of the body then goes to RcvdStream()->Write (dropped when there is no receive
// stream); a Write that returns false drops the connection in the same way.
// OnDocEnd runs when that body is complete, when the connection closes after it began (Abort
// and a dropped connection included), and always before Post returns. DocEnd() runs
// OnDocEnd on demand.
class THttpTransport {
public:
    virtual ~THttpTransport() = default;

    // Fails (false) for a final status above 401 and for the transport's own failures.
    virtual bool Post(const std::string& url, const std::string& body) = 0;
    virtual void Abort() = 0;
    virtual std::string DocName() const = 0;
    // Why the last Post failed; kind None after one that did not.
    virtual THttpFailure LastFailure() const { return {}; }
    // Whether the reply whose body begins names a new location: the request goes on to that
    // location, and that body is never read.
    virtual bool Relocating() const { return false; }

    std::function<bool()> OnDocBegin;
    std::function<void()> OnDocEnd;

    void DocEnd()
    {
        if (OnDocEnd)
            OnDocEnd();
    }

    // Where reply bodies are written; nullptr drops them. Not owned.
    void SetRcvdStream(TRcvdStream* stream) { rcvdStream_ = stream; }
    TRcvdStream* RcvdStream() const { return rcvdStream_; }

private:
    TRcvdStream* rcvdStream_ = nullptr;
};
