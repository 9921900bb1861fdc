#include "service/transports/winsock_http_cli.h"

#include "service/transports/schannel_session.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Enough to keep the wire busy while bounding what one read hands to the handlers.
constexpr std::size_t kReadBufferSize = 64 * 1024;

// The notices of the client's window: a lookup is done; the network events of a connection.
// Each connection has a message number of its own among kConnectionMessages, so that a notice
// still queued for a closed socket never reaches a later one that got the same handle.
constexpr UINT kLookupMessage = WM_APP + 0x100;
constexpr UINT kFirstConnectionMessage = WM_APP + 0x101;
constexpr UINT kConnectionMessages = 0x100;

constexpr wchar_t kWindowClass[] = L"TavorineWinsockHttpCli";

} // namespace

// A message-only window that takes the client's network notices, so that they arrive as
// window messages: whatever loop turns the thread's messages (Post's own, a message box's, a
// modal window's) moves the request on.
struct TWinsockHttpCli::TNotifier {
    explicit TNotifier(TWinsockHttpCli& client)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &TNotifier::WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        // Registered once per program; a second registration fails harmlessly.
        RegisterClassExW(&windowClass);
        window = CreateWindowExW(
            0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window != nullptr)
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&client));
    }
    ~TNotifier()
    {
        if (window != nullptr)
            DestroyWindow(window);
    }
    TNotifier(const TNotifier&) = delete;
    TNotifier& operator=(const TNotifier&) = delete;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* client = reinterpret_cast<TWinsockHttpCli*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (client == nullptr)
            return DefWindowProcW(window, message, wParam, lParam);
        if (message == kLookupMessage) {
            client->OnLookupNotice();
            return 0;
        }
        if (message >= kFirstConnectionMessage && message < kFirstConnectionMessage + kConnectionMessages) {
            client->OnSocketNotice(message, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window = nullptr;
};

// Winsock stays started for as long as a client or one of its lookups needs it.
struct TWinsockHttpCli::TSession {
    TSession()
    {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~TSession()
    {
        if (started)
            WSACleanup();
    }
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    bool started = false;
};

// A host name looked up on a thread of its own: getaddrinfo blocks, and Post must go on
// dispatching messages meanwhile. The thread and the client share the lookup; the thread sets
// `done` once it has written `addresses`, and only then does the client read them. A request
// that ends first leaves the lookup to finish and go on its own.
struct TWinsockHttpCli::TLookup {
    explicit TLookup(std::shared_ptr<TSession> owner)
        : session(std::move(owner)), done(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~TLookup()
    {
        if (addresses != nullptr)
            freeaddrinfo(addresses);
        if (done != nullptr)
            CloseHandle(done);
    }
    TLookup(const TLookup&) = delete;
    TLookup& operator=(const TLookup&) = delete;

    std::shared_ptr<TSession> session;
    HANDLE done;
    std::string host;
    std::string port;
    addrinfo* addresses = nullptr;
};

// One connection: a non-blocking socket whose network events come to the client's window as
// `message`, and what is left to send of the request.
struct TWinsockHttpCli::TConnection {
    TConnection() = default;
    ~TConnection()
    {
        if (socket != INVALID_SOCKET)
            closesocket(socket);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    SOCKET socket = INVALID_SOCKET;
    UINT message = 0;
    std::string unsent;
};

TWinsockHttpCli::TWinsockHttpCli()
    : session_(std::make_shared<TSession>()),
      notifier_(std::make_unique<TNotifier>(*this)),
      readBuffer_(kReadBufferSize)
{
}

TWinsockHttpCli::~TWinsockHttpCli() = default;

void TWinsockHttpCli::Connect(const std::string& host, std::uint16_t port, bool secure)
{
    secure_ = secure;
    host_ = host;
    if (!session_->started || notifier_->window == nullptr)
        return Fail(THttpFailureKind::ConnectionFailed);
    auto lookup = std::make_shared<TLookup>(session_);
    if (lookup->done == nullptr)
        return Fail(THttpFailureKind::ConnectionFailed);
    lookup->host = host;
    lookup->port = std::to_string(port);
    const HWND notify = notifier_->window;
    try {
        std::thread([lookup, notify] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            addrinfo* found = nullptr;
            if (getaddrinfo(lookup->host.c_str(), lookup->port.c_str(), &hints, &found) == 0)
                lookup->addresses = found;
            SetEvent(lookup->done);
            // For the loops other than Post's own, which wait on `done` itself. A client that
            // has gone meanwhile took its window along, and the notice goes nowhere.
            PostMessageW(notify, kLookupMessage, 0, 0);
        }).detach();
    } catch (const std::system_error&) {
        return Fail(THttpFailureKind::ConnectionFailed);
    }
    lookup_ = std::move(lookup);
}

void TWinsockHttpCli::WaitForEnd()
{
    quitCode_.reset();
    while (!Finished())
        WaitAndDispatch();
    // The quit was meant for the thread's own message loop, which has yet to see it.
    if (quitCode_)
        PostQuitMessage(*quitCode_);
}

// The connection's events come as messages; only the lookup is waited for by its handle.
void TWinsockHttpCli::WaitAndDispatch()
{
    HANDLE done = lookup_ ? lookup_->done : nullptr;
    const DWORD count = done != nullptr ? 1 : 0;
    // MWMO_INPUTAVAILABLE: messages that arrived before the wait, and were only looked at by
    // a handler, still wake it.
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_FAILED)
        return Fail(THttpFailureKind::ConnectionFailed);
    if (count == 1 && woke == WAIT_OBJECT_0)
        OnLookupNotice();
    DispatchMessages();
}

void TWinsockHttpCli::DispatchMessages()
{
    MSG message;
    while (!Finished() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitCode_ = static_cast<int>(message.wParam);
            return Fail(THttpFailureKind::Aborted);
        }
        if (MessageFilter && MessageFilter(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TWinsockHttpCli::OnLookupNotice()
{
    // The notice may come after Post's own wait has taken the lookup, or for a lookup of an
    // earlier request.
    if (lookup_ && WaitForSingleObject(lookup_->done, 0) == WAIT_OBJECT_0)
        OnLookedUp();
}

void TWinsockHttpCli::OnLookedUp()
{
    std::shared_ptr<TLookup> lookup = std::move(lookup_);
    if (lookup->addresses == nullptr)
        return Fail(THttpFailureKind::HostNotFound);
    nextAddress_ = lookup->addresses;
    refused_ = false;
    addresses_ = std::move(lookup);
    ConnectToNextAddress();
}

void TWinsockHttpCli::ConnectToNextAddress()
{
    connection_.reset();
    while (nextAddress_ != nullptr) {
        const addrinfo* address = nextAddress_;
        nextAddress_ = address->ai_next;
        auto connection = std::make_unique<TConnection>();
        connection->socket = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (connection->socket == INVALID_SOCKET)
            continue;
        connection->message = kFirstConnectionMessage + (++connections_ % kConnectionMessages);
        // WSAAsyncSelect also makes the socket non-blocking.
        if (WSAAsyncSelect(
                connection->socket, notifier_->window, connection->message, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE)
            != 0)
            continue;
        if (connect(connection->socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0
            && WSAGetLastError() != WSAEWOULDBLOCK) {
            refused_ = refused_ || WSAGetLastError() == WSAECONNREFUSED;
            continue;
        }
        connection_ = std::move(connection);
        return;
    }
    // No address of the host takes the connection: the service cannot be reached. One that
    // refused it says more than the others' silence.
    Fail(refused_ ? THttpFailureKind::ConnectionRefused : THttpFailureKind::ConnectionFailed);
}

void TWinsockHttpCli::OnSocketNotice(unsigned message, long event, int error)
{
    // A notice of a connection that has ended since.
    if (Finished() || !connection_ || message != connection_->message)
        return;
    switch (event) {
    case FD_CONNECT:
        if (RequestSent() || tls_)
            return;
        // Before the request went out, a failure means this address cannot be reached.
        if (error != 0) {
            refused_ = refused_ || error == WSAECONNREFUSED;
            return ConnectToNextAddress();
        }
        addresses_.reset();
        nextAddress_ = nullptr;
        if (secure_)
            return StartTls();
        return Connected();
    case FD_WRITE:
        if ((RequestSent() || handshaking_) && !SendPending())
            OnClosed();
        return;
    // Winsock tells again while unread bytes remain.
    case FD_READ:
        if (handshaking_)
            return ReadHandshake();
        if (RequestSent() && ReadOnce() == TRead::Closed)
            OnClosed();
        return;
    // During the handshake the bytes that came with the close are read first; the close then
    // fails it.
    case FD_CLOSE:
        if (handshaking_)
            return ReadHandshake();
        if (RequestSent())
            OnClosed();
        return;
    default: return;
    }
}

void TWinsockHttpCli::Send(std::string bytes)
{
    if (tls_) {
        std::string sealed;
        if (!tls_->Seal(bytes, sealed))
            return Fail(THttpFailureKind::TlsFailed);
        bytes = std::move(sealed);
    }
    connection_->unsent = std::move(bytes);
    if (!SendPending())
        OnClosed();
}

bool TWinsockHttpCli::SendPending()
{
    std::string& unsent = connection_->unsent;
    while (!unsent.empty()) {
        const int size = static_cast<int>(std::min<std::size_t>(unsent.size(), INT_MAX));
        const int sent = send(connection_->socket, unsent.data(), size, 0);
        if (sent == SOCKET_ERROR) {
            // FD_WRITE tells when there is room again; any other error ends the connection,
            // and the reply is judged by what arrived.
            return WSAGetLastError() == WSAEWOULDBLOCK;
        }
        unsent.erase(0, static_cast<std::size_t>(sent));
    }
    return true;
}

void TWinsockHttpCli::StartTls()
{
    tls_ = std::make_unique<TSchannelSession>(host_);
    handshaking_ = true;
    std::string hello;
    if (tls_->Start(hello) == TSchannelSession::TState::Failed)
        return Fail(THttpFailureKind::TlsFailed);
    connection_->unsent = std::move(hello);
    if (!SendPending())
        Fail(THttpFailureKind::TlsFailed);
}

void TWinsockHttpCli::ReadHandshake()
{
    const std::uint64_t request = RequestId();
    while (connection_ && handshaking_ && !Finished() && request == RequestId()) {
        const int got = recv(connection_->socket, readBuffer_.data(), static_cast<int>(readBuffer_.size()), 0);
        if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
            return;
        // The server closed, or the connection broke, before the handshake was over.
        if (got <= 0)
            return Fail(THttpFailureKind::TlsFailed);
        std::string reply;
        std::string plain;
        const TSchannelSession::TState state
            = tls_->Take(std::string_view(readBuffer_.data(), static_cast<std::size_t>(got)), reply, plain);
        connection_->unsent += reply;
        if (!SendPending())
            return Fail(THttpFailureKind::TlsFailed);
        if (state == TSchannelSession::TState::Failed || state == TSchannelSession::TState::Closed)
            return Fail(THttpFailureKind::TlsFailed);
        if (state == TSchannelSession::TState::Established) {
            handshaking_ = false;
            // Nothing goes over a connection whose certificate does not hold.
            const THttpFailureKind certificate = tls_->CheckCertificate();
            if (certificate != THttpFailureKind::None)
                return Fail(certificate);
            // A server speaks only once asked; whatever it said before is not the reply.
            return Connected();
        }
    }
}

TWinsockHttpCli::TRead TWinsockHttpCli::ReadOnce()
{
    const int got = recv(connection_->socket, readBuffer_.data(), static_cast<int>(readBuffer_.size()), 0);
    if (got > 0 && tls_)
        return ReadSealed(std::string_view(readBuffer_.data(), static_cast<std::size_t>(got)));
    if (got > 0)
        return Arrived(std::string_view(readBuffer_.data(), static_cast<std::size_t>(got))) ? TRead::More : TRead::Stop;
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
        return TRead::Empty;
    // The peer closed, or the connection broke.
    return TRead::Closed;
}

TWinsockHttpCli::TRead TWinsockHttpCli::ReadSealed(std::string_view sealed)
{
    std::string reply;
    std::string plain;
    const TSchannelSession::TState state = tls_->Take(sealed, reply, plain);
    // What the session answers after the handshake (rare) goes out as the socket takes it; a
    // broken connection shows at the next read.
    if (!reply.empty()) {
        connection_->unsent += reply;
        SendPending();
    }
    if (!plain.empty() && !Arrived(plain))
        return TRead::Stop;
    // The server's end of the stream, or a record that does not open: the connection ends
    // here, and the reply is judged by what arrived.
    if (state == TSchannelSession::TState::Closed || state == TSchannelSession::TState::Failed)
        return TRead::Closed;
    return TRead::More;
}

void TWinsockHttpCli::OnClosed()
{
    if (handshaking_)
        return Fail(THttpFailureKind::TlsFailed);
    if (!Reading())
        return;
    const std::uint64_t request = RequestId();
    // Bytes that arrived together with the close are still part of the reply.
    while (connection_) {
        const TRead read = ReadOnce();
        if (read == TRead::Stop)
            return;
        if (read != TRead::More)
            break;
    }
    if (request == RequestId())
        Closed();
}

void TWinsockHttpCli::Disconnect()
{
    tls_.reset();
    handshaking_ = false;
    connection_.reset();
    lookup_.reset();
    addresses_.reset();
    nextAddress_ = nullptr;
}
