#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One request as the service received it.
struct TRatingRequest {
    int index = 0;     // from 0, in the order of arrival
    std::string bytes; // all of it: request line, header and body
    std::string method;
    std::string path;
    std::string body;

    // The codes of a "waypoints=:A:B" body.
    std::vector<std::string> Codes() const;
};

// The TLS side's certificate chain and key, PEM files (tests/support/tls/).
struct TTlsIdentity {
    std::string certificateFile;
    std::string keyFile;
};

// The committed test identities of tests/support/tls/: "service" (localhost and 127.0.0.1, by
// the test authority), "expired", "other-host" (another host's), "untrusted" (by an authority
// nobody trusts).
TTlsIdentity TestTlsIdentity(std::string_view name);
// The test authority's certificate, which the tests (never the program) add to the roots a
// transport trusts.
std::string TestCertificateAuthorityFile();

class TTlsServerContext;
class TTlsStream;

// A reply scripted to the byte.
struct TScript {
    std::string reply;      // sent in pieces of `piece` bytes, each by a send of its own
    std::size_t piece = 1;  // 1 drives the client byte by byte
    bool closeAfter = true; // false keeps the connection open after the reply
};

// One connection as an answer sees it, on the service's own thread. Every wait ends when the
// service goes, so no answer can keep a test from ending.
class TServiceConnection {
public:
    // Writes all of `bytes` as the peer takes them: false once the peer is gone.
    bool Send(std::string_view bytes);
    // Ends the connection after what was sent (the peer reads it all, then the end).
    void Close();
    // False when the service goes before the time is up.
    bool Pause(std::chrono::milliseconds time);
    // Waits until `condition` holds, looking every few milliseconds: false when the service goes.
    bool WaitUntil(const std::function<bool()>& condition);

    bool Closed() const { return closed_; }

private:
    friend class TScriptedRatingService;
    TServiceConnection(std::intptr_t socket, TTlsStream* tls, const class TScriptedRatingService& service)
        : socket_(socket), tls_(tls), service_(service)
    {
    }

    std::intptr_t socket_;
    // The connection's TLS, on a service that speaks it; nullptr otherwise.
    TTlsStream* tls_;
    const TScriptedRatingService& service_;
    bool closed_ = false;
};

// What runs a piece of work on the test's own thread, in the order given: the thread that made
// the service, whose client waits in a nested event loop (Qt's, or a Win32 message pump).
// Made on that thread; tests/support/qt_test_thread.cpp and win32_test_thread.cpp give it.
using TTestThreadPoster = std::function<void(std::function<void()> work)>;
TTestThreadPoster TestThreadPoster();

// A rating service on 127.0.0.1 that the test scripts, serving from threads of its own so that
// the test's thread is free to wait in its client. Each connection carries one request: read
// whole (header and Content-Length body), recorded, handed to `onRequest` on the test's thread
// (the reply waits until that has run), then answered. The answer is the next of the scripts
// when the test added any (the last one again once they run out); else `answer`, which runs on
// the service's thread and by default rates as the real service does: the codes in `ratings`
// with theirs, and every other cache code ("GC...") with `rating`, unless that is empty. A
// connection that its answer leaves open stays open, silent, until the service goes.
//
// The TLS side does all of this inside TLS, with the identity it was made with: the same
// requests, the same answers, at an https address.
//
// Set the public members before the first request comes.
class TScriptedRatingService {
public:
    using TAnswer = std::function<void(const TRatingRequest&, TServiceConnection&)>;
    using TRawAnswer = std::function<void(TServiceConnection&)>;

    TScriptedRatingService();
    // The TLS side. On Linux the service speaks TLS itself (OpenSSL); the Windows tests have
    // no TLS of their own to serve with, and ask the relays of tests/windows/tls_relays.py
    // (their control port in TAVORINE_TLS_RELAYS) for a TLS port in front of this service.
    // Throws when the identity does not load or no relay can be had.
    explicit TScriptedRatingService(const TTlsIdentity& identity);
    ~TScriptedRatingService();
    TScriptedRatingService(const TScriptedRatingService&) = delete;
    TScriptedRatingService& operator=(const TScriptedRatingService&) = delete;

    // The port clients reach the service at: a relay's, when one stands in front of it.
    std::uint16_t Port() const { return relayPort_ != 0 ? relayPort_ : port_; }
    bool Secure() const { return tls_ != nullptr || relayPort_ != 0; }
    // The service's address: http, or https on the TLS side, at `host` (a name of 127.0.0.1).
    std::string Url(std::string_view path = "/api.php", std::string_view host = "127.0.0.1") const;

    void Add(TScript script);
    void Add(std::string reply) { Add(TScript{std::move(reply)}); }

    std::vector<TRatingRequest> Requests() const;
    int RequestCount() const;
    // How many connections have had their whole answer (and their close, if it was scripted).
    int Answered() const;

    // The reply line that rates every cache code ("GC...") of the request with `rating`: the
    // service knows caches, not their child waypoints.
    static std::string RatingsLine(const TRatingRequest& request, std::string_view rating);

    std::map<std::string, std::string> ratings;
    std::string rating = "3.5";
    // Runs on the test's thread when a request has arrived, before the answer: the moment to
    // pull the rug out.
    std::function<void(const TRatingRequest&)> onRequest;
    TAnswer answer;
    // When set, answers every connection alone, before any TLS and before a request is read,
    // on the bare socket: a service that speaks neither TLS nor HTTP (garbage, a close in the
    // middle of the handshake, silence). Requests() stays empty.
    TRawAnswer rawAnswer;

private:
    friend class TServiceConnection;
    struct TAlive;

    void Accept();
    // Listens, behind a relay of `relayed` when given, and starts accepting.
    void Start(const TTlsIdentity* relayed);
    void OpenRelay(const TTlsIdentity& identity);
    void Serve(std::intptr_t socket);
    void Exchange(std::intptr_t socket, TTlsStream* tls);
    bool Handshake(std::intptr_t socket, TTlsStream& tls) const;
    bool ReadRequest(std::intptr_t socket, TTlsStream* tls, std::string& request) const;
    void WaitForPeersEnd(std::intptr_t socket) const;
    void RunOnRequest(const TRatingRequest& request);
    std::string KnownRatingsLine(const TRatingRequest& request) const;
    bool Stopping() const;

    std::uint16_t port_ = 0;
    std::shared_ptr<TTlsServerContext> tls_;
    // The relay's control connection and its TLS port (Windows).
    std::intptr_t relay_;
    std::uint16_t relayPort_ = 0;
    std::intptr_t listener_;
    TTestThreadPoster post_;
    std::shared_ptr<TAlive> alive_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<TScript> scripts_;
    std::vector<TRatingRequest> requests_;
    int answered_ = 0;
    std::set<std::intptr_t> open_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// The TLS side with the test authority's certificate for localhost and 127.0.0.1.
class TScriptedTlsService : public TScriptedRatingService {
public:
    TScriptedTlsService() : TScriptedRatingService(TestTlsIdentity("service")) { }
};

// Ways to answer, for TScriptedRatingService::answer.

// Writes `bytes` and closes the connection once they are out.
void SendAndClose(TServiceConnection& connection, std::string_view bytes);

// Writes `head`, then `total` bytes made of `filler` repeated, then closes; the bytes are
// produced as the peer takes them, so the service itself never holds more than a little.
void SendStream(TServiceConnection& connection, std::string_view head, std::int64_t total, std::string_view filler);

// Writes `bytes` one byte every `intervalMs` milliseconds, then closes.
void SendSlowly(TServiceConnection& connection, std::string_view bytes, int intervalMs);

// Writes `bytes` and then keeps the connection open without another word.
void SendAndHold(TServiceConnection& connection, std::string_view bytes);

// Keeps the connection open without a word, like a service that has stopped answering.
void SayNothing(const TRatingRequest& request, TServiceConnection& connection);

// A complete HTTP/1.0 reply with a declared length.
std::string HttpReply(std::string_view status, std::string_view body, std::string_view extraHeaders = {});

// A port on 127.0.0.1 where nothing listens.
std::uint16_t UnusedPort();
