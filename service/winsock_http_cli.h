#pragma once

#include "core/http_cli.h"
#include "service/http_request_bytes.h"
#include "service/http_response_parser.h"
#include "service/http_url.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct addrinfo;
struct tagMSG;
using MSG = tagMSG;

// The HTTP/1.0 client on Winsock: the same requests, results and document events as the Qt
// client (service/qt_http_cli.h), one request at a time, each on a connection of its own.
// Post dispatches the thread's window messages while the service answers, so a window's
// Cancel button and timers stay alive and may call Abort. The socket's events come as
// messages of a window of the client's own, so the request also goes on inside any other loop
// that a handler runs meanwhile (a message box, a modal window). A WM_QUIT that arrives in
// Post's own loop ends the request as the client's own failure and is posted again, for the
// thread's own message loop to see.
//
// The document events and the receive stream follow the rules of THttpTransport
// (core/http_cli.h); the owner of the reply file binds them once, most simply with
// BindReplyFile(http, replyFile) from service/reply_file.h.
class TWinsockHttpCli : public THttpTransport {
public:
    // What the client keeps of a reply's header is bounded by these; past them the request
    // fails like the client's own failures.
    using TLimits = THttpResponseParser::TLimits;

    TWinsockHttpCli();
    ~TWinsockHttpCli() override;
    TWinsockHttpCli(const TWinsockHttpCli&) = delete;
    TWinsockHttpCli& operator=(const TWinsockHttpCli&) = delete;

    // THttpTransport. Post fails (false) for a final status above 401 and for the client's own
    // failures, which count as status 404: no such host, no connection, aborted, the
    // application quitting, a broken reply header, more than kMaxRelocations new locations.
    bool Post(const std::string& url, const std::string& body) override;
    void Abort() override;
    std::string DocName() const override;

    // The request headers' values; the defaults are the program's own.
    THttpHeaderValues Headers;
    // Sees each message that Post dispatches before it is translated, as the program's own
    // message loop would: true when it handled the message (a dialog's keyboard, a shortcut).
    std::function<bool(MSG& message)> MessageFilter;
    TLimits Limits{};

    static constexpr int kMaxRelocations = 10;
    static constexpr int kOwnFailureStatus = 404;

    // The status of the last reply (kOwnFailureStatus after the client's own failure, 0 when
    // no status line came), and the reason phrase that went with it.
    int StatusCode() const { return statusCode_; }
    std::string ReasonPhrase() const { return reasonPhrase_; }
    bool Busy() const { return busy_; }

private:
    struct TSession;
    struct TNotifier;
    struct TLookup;
    struct TConnection;
    // What one read from the connection came to.
    enum class TRead { More, Empty, Stop, Closed };

    void StartRequest();
    void WaitAndDispatch();
    void DispatchMessages();
    void OnLookupNotice();
    void OnLookedUp();
    void ConnectToNextAddress();
    void OnSocketNotice(unsigned message, long event, int error);
    void OnConnected();
    void SendPending();
    TRead ReadOnce();
    bool HandleArrival(std::string_view arrival);
    bool DeliverBody(const std::string& bytes);
    void OnClosed();
    void ReplyDone();
    void Fail(int status);
    void Finish(bool failed);
    void CloseConnection();

    std::shared_ptr<TSession> session_;
    std::unique_ptr<TNotifier> notifier_;
    // Connections made so far, which number their notices.
    unsigned connections_ = 0;
    bool busy_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool connected_ = false;
    bool docBegun_ = false;
    // The exit code of a WM_QUIT seen while Post waited, posted again when Post returns.
    std::optional<int> quitCode_;
    // Tells a handler's caller whether the request it belonged to is still the current one.
    std::uint64_t requestId_ = 0;
    int statusCode_ = 0;
    std::string reasonPhrase_;
    std::string docName_;
    int relocations_ = 0;
    std::optional<THttpUrl> url_;
    std::string method_;
    std::string body_;
    std::unique_ptr<THttpResponseParser> parser_;
    // The host name being looked up, then the addresses still to try.
    std::shared_ptr<TLookup> lookup_;
    std::shared_ptr<TLookup> addresses_;
    const addrinfo* nextAddress_ = nullptr;
    std::unique_ptr<TConnection> connection_;
    std::vector<char> readBuffer_;
};
