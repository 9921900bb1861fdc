#pragma once

#include "service/http/http_client.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TSchannelSession;
struct addrinfo;
struct tagMSG;
using MSG = tagMSG;

// The HTTP/1.0 client on Winsock (service/http/http_client.h holds the protocol), inside TLS
// on the system's Schannel for https (service/transports/schannel_session.h). Post
// dispatches the thread's window messages while the service answers, so a window's Cancel
// button and timers stay alive and may call Abort. The socket's events come as messages of a
// window of the client's own, so the request also goes on inside any other loop that a
// handler runs meanwhile (a message box, a modal window). A WM_QUIT that arrives in Post's own
// loop ends the request as the client's own failure and is posted again, for the thread's own
// message loop to see.
class TWinsockHttpCli : public THttpClient {
public:
    TWinsockHttpCli();
    ~TWinsockHttpCli() override;

    // Sees each message that Post dispatches before it is translated, as the program's own
    // message loop would: true when it handled the message (a dialog's keyboard, a shortcut).
    std::function<bool(MSG& message)> MessageFilter;

private:
    struct TSession;
    struct TNotifier;
    struct TLookup;
    struct TConnection;
    // What one read from the connection came to.
    enum class TRead { More, Empty, Stop, Closed };

    void Connect(const std::string& host, std::uint16_t port, bool secure) override;
    void Send(std::string bytes) override;
    void Disconnect() override;
    void WaitForEnd() override;

    void WaitAndDispatch();
    void DispatchMessages();
    void OnLookupNotice();
    void OnLookedUp();
    void ConnectToNextAddress();
    void OnSocketNotice(unsigned message, long event, int error);
    bool SendPending();
    void StartTls();
    void ReadHandshake();
    TRead ReadOnce();
    TRead ReadSealed(std::string_view sealed);
    void OnClosed();

    std::shared_ptr<TSession> session_;
    std::unique_ptr<TNotifier> notifier_;
    // Connections made so far, which number their notices.
    unsigned connections_ = 0;
    // The exit code of a WM_QUIT seen while Post waited, posted again when Post returns.
    std::optional<int> quitCode_;
    // The host name being looked up, then the addresses still to try.
    std::shared_ptr<TLookup> lookup_;
    std::shared_ptr<TLookup> addresses_;
    const addrinfo* nextAddress_ = nullptr;
    // Whether an address of the host refused the connection.
    bool refused_ = false;
    std::unique_ptr<TConnection> connection_;
    // For https: the host the certificate must hold, and the connection's TLS once its TCP
    // part stands; handshaking until the certificate has been checked.
    bool secure_ = false;
    std::string host_;
    std::unique_ptr<TSchannelSession> tls_;
    bool handshaking_ = false;
    std::vector<char> readBuffer_;
};
