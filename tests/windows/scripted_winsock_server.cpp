/*
 * Runs a small HTTP server for tests on a loopback socket, with one worker thread that takes
 * connections strictly one after another. For each complete request the worker records it and
 * picks a script under the mutex, then posts a message to a hidden window and waits on an event.
 * The window procedure runs the test's handler on the constructing thread and sets that event,
 * which releases the reply. The stop flag is polled in the worker's loops, so destruction need not
 * wait for a client.
 */
#include "scripted_winsock_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

constexpr UINT kRequestMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"TavorineScriptedServer";
// How long the server waits for the test's thread to run onRequest before it answers anyway.
constexpr DWORD kHandlerWait = 10000;

// The number of bytes of a complete request in `received`, or 0 while it is incomplete.
std::size_t CompleteRequestSize(const std::string& received)
{
    const auto headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return 0;
    std::size_t length = 0;
    std::string head = received.substr(0, headEnd);
    // Header names are case-insensitive. The lambda takes unsigned char because tolower is
    // undefined for negative values.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    // The leading line break ties the match to the start of a header line. The pattern is 17
    // characters long, hence the offset below; stoul skips the blank after the colon. Without the
    // field the body counts as empty.
    const auto field = head.find("\r\ncontent-length:");
    if (field != std::string::npos)
        length = std::stoul(head.substr(field + 17));
    // With the blank line found at 34 and a length of 3, the request is complete at 34 + 4 + 3 =
    // 41 bytes.
    const std::size_t total = headEnd + 4 + length;
    return received.size() >= total ? total : 0;
}

void RegisterWindowClass(WNDPROC procedure)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass); // fails harmlessly once the class is there
}

} // namespace

TScriptedWinsockServer::TScriptedWinsockServer()
{
    if (WSAStartup(MAKEWORD(2, 2), &winsock_) != 0)
        throw std::runtime_error("Winsock does not start");
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays zero, so the system picks a free one; getsockname then reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener_, SOMAXCONN) != 0
        || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("the scripted server cannot listen");
    port_ = ntohs(address.sin_port);

    RegisterWindowClass(&TScriptedWinsockServer::WindowProc);
    window_ = CreateWindowExW(
        0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Auto-reset: each wait that succeeds consumes the signal, so the next request waits for its
    // own handler.
    requestHandled_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (window_ == nullptr || requestHandled_ == nullptr)
        throw std::runtime_error("the scripted server has no window");
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Started last, because Serve uses the listener, the window and the event.
    thread_ = std::thread([this] { Serve(); });
}

TScriptedWinsockServer::~TScriptedWinsockServer()
{
    // The flag must be set before the event, so that a worker woken from its wait already sees it.
    // Only after the join may the sockets and handles be released, and keptOpen_ be read without a
    // lock.
    stopping_ = true;
    SetEvent(requestHandled_);
    thread_.join();
    for (const SOCKET connection : keptOpen_)
        closesocket(connection);
    closesocket(listener_);
    DestroyWindow(window_);
    CloseHandle(requestHandled_);
    WSACleanup();
}

std::string TScriptedWinsockServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> TScriptedWinsockServer::requests() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> TScriptedWinsockServer::bodies() const
{
    std::vector<std::string> result;
    // ReadRequest hands over only complete requests, so the empty line is always found.
    for (const std::string& request : requests())
        result.push_back(request.substr(request.find("\r\n\r\n") + 4));
    return result;
}

LRESULT CALLBACK TScriptedWinsockServer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kRequestMessage)
        return DefWindowProcW(window, message, wParam, lParam);
    auto* server = reinterpret_cast<TScriptedWinsockServer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (server != nullptr) {
        if (server->onRequest)
            server->onRequest(static_cast<int>(wParam));
        // Set after the handler returns, and also when there is none, or the worker would sit out
        // its full wait.
        SetEvent(server->requestHandled_);
    }
    return 0;
}

bool TScriptedWinsockServer::WaitReadable(SOCKET socket)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    // 20 ms, the longest a loop goes without looking at stopping_ again.
    timeval wait{0, 20 * 1000};
    return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

void TScriptedWinsockServer::Serve()
{
    while (!stopping_) {
        if (!WaitReadable(listener_))
            continue;
        const SOCKET connection = accept(listener_, nullptr, nullptr);
        if (connection == INVALID_SOCKET)
            continue;
        const BOOL noDelay = TRUE;
        // Without this, Nagle's algorithm could merge the small sends of a reply into larger
        // segments.
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        std::string request;
        if (!ReadRequest(connection, request)) {
            closesocket(connection);
            continue;
        }
        int index = 0;
        TScript script;
        bool scripted = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            index = static_cast<int>(requests_.size());
            requests_.push_back(request);
            // The script is copied under the lock and before onRequest runs, so one added by the
            // handler serves later requests at the earliest. With two scripts, requests 0, 1, 2
            // get scripts 0, 1, 1.
            scripted = !scripts_.empty();
            if (scripted)
                script = scripts_[std::min<std::size_t>(static_cast<std::size_t>(index), scripts_.size() - 1)];
        }
        // Posted rather than sent, so the worker isn't blocked in the call and its wait can end by
        // time-out or by the destructor's signal.
        PostMessageW(window_, kRequestMessage, static_cast<WPARAM>(index), 0);
        WaitForSingleObject(requestHandled_, kHandlerWait);
        if (scripted)
            Reply(connection, script);
        if (scripted && script.closeAfter)
            closesocket(connection);
        else
            keptOpen_.push_back(connection);
        ++answered_;
    }
}

bool TScriptedWinsockServer::ReadRequest(SOCKET connection, std::string& request)
{
    std::string received;
    char buffer[64 * 1024];
    while (!stopping_) {
        if (!WaitReadable(connection))
            continue;
        const int got = recv(connection, buffer, sizeof buffer, 0);
        // Zero means the client closed, a negative value an error; either way the partial request
        // goes unrecorded.
        if (got <= 0)
            return false;
        received.append(buffer, static_cast<std::size_t>(got));
        if (const std::size_t size = CompleteRequestSize(received)) {
            request = received.substr(0, size);
            return true;
        }
    }
    return false;
}

void TScriptedWinsockServer::Reply(SOCKET connection, const TScript& script)
{
    // A piece of 0 would never advance the offset.
    const std::size_t piece = std::max<std::size_t>(script.piece, 1);
    for (std::size_t offset = 0; offset < script.reply.size() && !stopping_; offset += piece) {
        // The last piece may be shorter: 10 bytes in pieces of 4 go out as 4, 4 and 2.
        const int size = static_cast<int>(std::min(piece, script.reply.size() - offset));
        if (send(connection, script.reply.data() + offset, size, 0) != size)
            return;
    }
}

// Binds a socket to a system-chosen port, notes the number and closes it without ever listening.
// It starts Winsock itself, so it works without a server object.
std::uint16_t UnusedPort()
{
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
        throw std::runtime_error("Winsock does not start");
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    const bool bound = probe != INVALID_SOCKET
        && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    closesocket(probe);
    WSACleanup();
    if (!bound)
        throw std::runtime_error("no free port");
    return ntohs(address.sin_port);
}
