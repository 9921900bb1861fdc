#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// What the scripted server does on one connection, once the whole request has arrived.
struct TScript {
    std::string reply;      // sent in pieces of `piece` bytes, each by a send of its own
    std::size_t piece = 1;  // 1 drives the client byte by byte
    bool closeAfter = true; // false keeps the connection open after the reply
};

// A rating service on 127.0.0.1 that the test scripts, on a thread of its own: each
// connection reads one request (header and Content-Length body), records its bytes and
// answers with the next script. When the scripts run out, the last one is used again; with
// none, the connection stays open and silent.
//
// onRequest runs on the thread that made the server, as a window message: the client under
// test must dispatch it while Post waits. The reply goes out once it has run.
class TScriptedWinsockServer {
public:
    TScriptedWinsockServer();
    ~TScriptedWinsockServer();
    TScriptedWinsockServer(const TScriptedWinsockServer&) = delete;
    TScriptedWinsockServer& operator=(const TScriptedWinsockServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path = "/api.php") const;

    void Add(TScript script)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        scripts_.push_back(std::move(script));
    }
    void Add(std::string reply) { Add(TScript{std::move(reply)}); }
    std::function<void(int index)> onRequest;

    std::vector<std::string> requests() const;
    // How many replies have gone out whole (and their connections closed, if scripted so).
    int answered() const { return answered_; }
    // The body of each request (the bytes after the empty line).
    std::vector<std::string> bodies() const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Serve();
    bool ReadRequest(SOCKET connection, std::string& request);
    void Reply(SOCKET connection, const TScript& script);
    bool WaitReadable(SOCKET socket);

    WSADATA winsock_{};
    SOCKET listener_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    HWND window_ = nullptr;
    HANDLE requestHandled_ = nullptr;
    std::vector<TScript> scripts_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<SOCKET> keptOpen_;
    std::atomic<int> answered_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t UnusedPort();
