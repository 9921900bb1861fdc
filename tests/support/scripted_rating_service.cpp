#include "tests/support/scripted_rating_service.h"

#include "core/ascii_case.h"
#include "tests/support/scripted_rating_service_tls.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

// The few calls where Winsock and POSIX sockets differ, on sockets held as std::intptr_t.
namespace {

#ifdef _WIN32
using TNativeSocket = SOCKET;
constexpr int kShutWrite = SD_SEND;
constexpr int kShutBoth = SD_BOTH;
// Winsock raises no signal when the peer is gone, so a send needs no flag here.
constexpr int kSendFlags = 0;
bool WouldBlock()
{
    return WSAGetLastError() == WSAEWOULDBLOCK;
}
void CloseSocket(std::intptr_t socket)
{
    closesocket(static_cast<SOCKET>(socket));
}
void MakeNonBlocking(std::intptr_t socket)
{
    u_long on = 1;
    ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &on);
}
// Winsock is started once for each service and stopped with it.
struct TSocketLibrary {
    // A constructor that throws runs no destructor, so WSACleanup is called only for a WSAStartup
    // that succeeded.
    TSocketLibrary()
    {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("Winsock does not start");
    }
    ~TSocketLibrary() { WSACleanup(); }
};
#else
using TNativeSocket = int;
constexpr int kShutWrite = SHUT_WR;
constexpr int kShutBoth = SHUT_RDWR;
// A peer gone makes a send fail, not a signal end the test.
constexpr int kSendFlags = MSG_NOSIGNAL;
// An interrupted call counts as one to try again, not as a broken connection.
bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
void CloseSocket(std::intptr_t socket)
{
    ::close(static_cast<int>(socket));
}
// The flags already set are read first, so that O_NONBLOCK is added to them and does not replace
// them.
void MakeNonBlocking(std::intptr_t socket)
{
    ::fcntl(static_cast<int>(socket), F_SETFL, ::fcntl(static_cast<int>(socket), F_GETFL) | O_NONBLOCK);
}
// Empty, so that the code holding one reads the same on both systems.
struct TSocketLibrary { };
#endif

// Both a failed POSIX call's -1 and Winsock's INVALID_SOCKET become this value as std::intptr_t.
constexpr std::intptr_t kNoSocket = -1;
// How long a wait of the service's threads lasts before they look whether the service goes.
constexpr int kLookMs = 5;
// How long the service waits for the test's thread to run onRequest before it answers anyway.
constexpr auto kHandlerWait = std::chrono::seconds(10);

TNativeSocket Native(std::intptr_t socket)
{
    return static_cast<TNativeSocket>(socket);
}

// Whether `socket` becomes readable (or writable) within a look.
bool Ready(std::intptr_t socket, bool forWriting)
{
    // select overwrites the set, and on Linux the time too, so both are built anew for each look.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(Native(socket), &set);
    timeval wait{0, kLookMs * 1000};
    // POSIX wants the highest descriptor plus one, 8 for descriptor 7, and the descriptor must be
    // below FD_SETSIZE; Winsock ignores this argument. An error (-1) counts as not ready, like a
    // time-out (0).
    return select(
               static_cast<int>(socket) + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &wait)
        > 0;
}

// A socket on 127.0.0.1 bound to `port` (0: any free one) and its port, listening when asked.
std::intptr_t BoundLoopback(std::uint16_t& port, bool listening)
{
    const TNativeSocket made = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const auto held = static_cast<std::intptr_t>(made);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The steps run from left to right and stop at the first that fails, so one exit closes
    // whatever socket was made.
    if (held == kNoSocket || static_cast<std::intptr_t>(made) < 0
        || bind(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || (listening && listen(made, SOMAXCONN) != 0)
        || getsockname(made, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (held != kNoSocket)
            CloseSocket(held);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return held;
}

// The size of a complete request in `received` (header and declared body), or 0 while the
// request is incomplete.
std::size_t CompleteRequestSize(const std::string& received)
{
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return 0;
    // Header names may come in any case, so the search runs on a lowered copy.
    const std::string head = AsciiLowered(received.substr(0, headEnd));
    std::size_t length = 0;
    // The line break in front ties the match to the start of a header line, so "X-Content-Length:"
    // is not taken for it. Without the field the body counts as empty.
    const std::size_t field = head.find("\r\ncontent-length:");
    if (field != std::string::npos)
        length = std::stoul(head.substr(field + 17));
    // The 4 is the blank line's "\r\n\r\n": a head that ends at 100 with a declared body of 20
    // makes 124 bytes. With 123 received the answer is still 0; bytes beyond 124 are not counted.
    const std::size_t total = headEnd + 4 + length;
    return received.size() >= total ? total : 0;
}

// One read from the connection, inside its TLS when it has one: the bytes got (> 0), 0 at the
// peer's end or a broken connection, -1 when none are there yet (after a look's wait).
int Receive(std::intptr_t socket, TTlsStream* tls, char* buffer, int size)
{
    if (tls == nullptr) {
        if (!Ready(socket, false))
            return -1;
        const int got = recv(Native(socket), buffer, size, 0);
        if (got < 0 && WouldBlock())
            return -1;
        // An error becomes 0, so that callers treat a broken connection like one that the peer
        // ended.
        return std::max(got, 0);
    }
    // TLS can already hold decrypted bytes that no longer show on the socket, so the read is tried
    // first and the wait comes after it.
    int moved = 0;
    switch (tls->Read(buffer, size, moved)) {
    case TTlsStream::TStep::Done: return moved;
    case TTlsStream::TStep::WantRead: Ready(socket, false); return -1;
    // A TLS read can need to send something first, so the wait follows the direction the stream
    // asks for, not that of the call.
    case TTlsStream::TStep::WantWrite: Ready(socket, true); return -1;
    default: return 0;
    }
}

// One write, likewise: the bytes that went (> 0), 0 when the connection is broken, -1 when the
// peer takes none yet (after a look's wait).
int Transmit(std::intptr_t socket, TTlsStream* tls, const char* bytes, int size)
{
    if (tls == nullptr) {
        // The send is tried at once, and only a full socket costs a wait.
        const int sent = send(Native(socket), bytes, size, kSendFlags);
        if (sent < 0 && WouldBlock()) {
            Ready(socket, true);
            return -1;
        }
        return std::max(sent, 0);
    }
    int moved = 0;
    switch (tls->Write(bytes, size, moved)) {
    case TTlsStream::TStep::Done: return moved;
    case TTlsStream::TStep::WantRead: Ready(socket, false); return -1;
    case TTlsStream::TStep::WantWrite: Ready(socket, true); return -1;
    default: return 0;
    }
}

// Needs a request that CompleteRequestSize found complete, since the body is cut after the blank
// line without a check. "POST /api.php HTTP/1.0" gives the method "POST" and the path "/api.php";
// without a second space the path runs to the end of the line.
TRatingRequest ParseRequest(const std::string& bytes, int index)
{
    TRatingRequest request;
    request.index = index;
    request.bytes = bytes;
    const std::string line = bytes.substr(0, bytes.find("\r\n"));
    const std::size_t space = line.find(' ');
    request.method = line.substr(0, space);
    if (space != std::string::npos)
        request.path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    request.body = bytes.substr(bytes.find("\r\n\r\n") + 4);
    return request;
}

} // namespace

// Whether the service still stands, seen from the work it posted to the test's thread; only
// that thread reads and clears it.
struct TScriptedRatingService::TAlive {
    // Made before Start opens the first socket and released after the destructor has closed the
    // last; work still queued keeps it longer.
    TSocketLibrary library;
    bool alive = true;
};

// The name "server" gives "server.pem" and "server-key.pem" in the test certificates' folder.
TTlsIdentity TestTlsIdentity(std::string_view name)
{
    const std::string stem = std::string(TAVORINE_TEST_TLS_DIR) + "/" + std::string(name);
    return {stem + ".pem", stem + "-key.pem"};
}

std::string TestCertificateAuthorityFile()
{
    return std::string(TAVORINE_TEST_TLS_DIR) + "/test-ca.pem";
}

// Each colon starts a code, and what stands before the first is dropped: "x:GC1:GC2" gives "GC1"
// and "GC2". Two colons in a row, or one at the end, give an empty code; a body without a colon
// gives none.
std::vector<std::string> TRatingRequest::Codes() const
{
    std::vector<std::string> codes;
    std::size_t colon = body.find(':');
    while (colon != std::string::npos) {
        const std::size_t next = body.find(':', colon + 1);
        codes.push_back(body.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1));
        colon = next;
    }
    return codes;
}

// Returns once all bytes are handed to the socket. On false, some of them may have gone already.
// No bytes at all give true, even on a closed connection.
bool TServiceConnection::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (closed_ || service_.Stopping())
            return false;
        // At most 65536 bytes go at a time, which keeps the size within an int and lets the loop
        // look at the stop flag between pieces.
        const int sent
            = Transmit(socket_, tls_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 16)));
        // A full socket: wait for room, a look at a time.
        if (sent < 0)
            continue;
        if (sent == 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void TServiceConnection::Close()
{
    if (closed_)
        return;
    closed_ = true;
    // TLS says its own goodbye through the socket, so this has to come before the write side is
    // shut.
    if (tls_ != nullptr)
        tls_->Shutdown();
    // The end goes after the bytes; the socket itself goes once the peer has closed its side
    // too, so that no reset throws away what the peer has not read yet.
    shutdown(Native(socket_), kShutWrite);
}

// True when the whole time has passed, false as soon as the service stops, or at once if it
// already has.
bool TServiceConnection::Pause(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(service_.mutex_);
    return !service_.changed_.wait_for(lock, time, [this] { return service_.stopping_; });
}

// The condition is checked before the first pause and then about every 5 ms, on the connection's
// thread and without the lock. One that is never true holds the connection until the service goes,
// which is how connections are kept open and silent.
bool TServiceConnection::WaitUntil(const std::function<bool()>& condition)
{
    while (!condition()) {
        if (!Pause(std::chrono::milliseconds(5)))
            return false;
    }
    return true;
}

TScriptedRatingService::TScriptedRatingService()
    : relay_(kNoSocket), listener_(kNoSocket), post_(TestThreadPoster()), alive_(std::make_shared<TAlive>())
{
    Start(nullptr);
}

#ifdef _WIN32
// On Windows the relay speaks TLS to the client and tls_ stays empty, so the connections that
// reach this service are plain.
TScriptedRatingService::TScriptedRatingService(const TTlsIdentity& identity)
    : relay_(kNoSocket), listener_(kNoSocket), post_(TestThreadPoster()), alive_(std::make_shared<TAlive>())
{
    Start(&identity);
}
#else
TScriptedRatingService::TScriptedRatingService(const TTlsIdentity& identity)
    : tls_(std::make_shared<TTlsServerContext>(identity)),
      relay_(kNoSocket),
      listener_(kNoSocket),
      post_(TestThreadPoster()),
      alive_(std::make_shared<TAlive>())
{
    Start(nullptr);
}
#endif

// Asks the relay process for a TLS port in front of this service: one line goes out with the
// certificate file, the key file and port_, and one line comes back with the relay's port. The
// listener must be bound before, or port_ is not known yet.
void TScriptedRatingService::OpenRelay(const TTlsIdentity& identity)
{
    const char* control = std::getenv("TAVORINE_TLS_RELAYS");
    if (control == nullptr)
        throw std::runtime_error("no TLS relays: TAVORINE_TLS_RELAYS names none");
    const TNativeSocket made = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Kept in the member before anything can throw, so that Start can close it.
    relay_ = static_cast<std::intptr_t>(made);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(control)));
    if (relay_ == kNoSocket || connect(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("the TLS relays do not answer");
    const std::string ask = identity.certificateFile + " " + identity.keyFile + " " + std::to_string(port_) + "\n";
    if (send(made, ask.data(), static_cast<int>(ask.size()), 0) != static_cast<int>(ask.size()))
        throw std::runtime_error("the TLS relays do not answer");
    std::string answer;
    char piece[64];
    // The answer may come in several reads; only the line feed tells that the number is whole.
    while (answer.find('\n') == std::string::npos) {
        const int got = recv(made, piece, sizeof piece, 0);
        if (got <= 0)
            throw std::runtime_error("the TLS relays gave no port");
        answer.append(piece, static_cast<std::size_t>(got));
    }
    // std::stoi stops at the line feed, so "40123\n" gives 40123.
    relayPort_ = static_cast<std::uint16_t>(std::stoi(answer));
}

void TScriptedRatingService::Start(const TTlsIdentity* relayed)
{
    listener_ = BoundLoopback(port_, true);
    if (listener_ == kNoSocket)
        throw std::runtime_error("the scripted rating service cannot listen");
    // Before any thread runs, so that a failure leaves nothing but these two sockets to close.
    if (relayed != nullptr) {
        try {
            OpenRelay(*relayed);
        } catch (...) {
            // The constructor is about to fail, so the destructor will not run and the sockets are
            // closed by hand.
            CloseSocket(listener_);
            if (relay_ != kNoSocket)
                CloseSocket(relay_);
            throw;
        }
    }
    // The default answer, set before the acceptor starts so that no connection's thread can see it
    // half assigned. A test may put its own in its place.
    answer = [this](const TRatingRequest& request, TServiceConnection& connection) {
        SendAndClose(connection, HttpReply("200 OK", KnownRatingsLine(request) + "\r\n"));
    };
    acceptor_ = std::thread([this] { Accept(); });
}

TScriptedRatingService::~TScriptedRatingService()
{
    {
        // The flag changes under the lock that the waits check it under, so none of them can miss
        // the wake-up. Serve takes a socket out of open_ and closes it under this lock too, so no
        // number that the system has since given to another socket is shut down here. The lock
        // must be free again before the joins, as the threads need it to finish.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (const std::intptr_t socket : open_)
            shutdown(Native(socket), kShutBoth);
        // Wakes the acceptor's wait where the system does so (Linux); elsewhere it sees the end
        // at its next look.
        shutdown(Native(listener_), kShutBoth);
    }
    changed_.notify_all();
    // Handlers still queued for this thread see this and return before they touch the service.
    alive_->alive = false;
    // Only the acceptor adds to connections_, so it must have ended before the loop walks them.
    acceptor_.join();
    for (std::thread& connection : connections_)
        connection.join();
    // The acceptor polls the listener until it ends, so the listener is closed only after the
    // join.
    CloseSocket(listener_);
    // The relay goes with its control connection.
    if (relay_ != kNoSocket)
        CloseSocket(relay_);
}

std::string TScriptedRatingService::Url(std::string_view path, std::string_view host) const
{
    return (Secure() ? "https://" : "http://") + std::string(host) + ":" + std::to_string(Port()) + std::string(path);
}

// Scripts are matched to requests by position, and once there is one they take the place of the
// answer callback.
void TScriptedRatingService::Add(TScript script)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    scripts_.push_back(std::move(script));
}

// A copy, so that the caller can read it while further requests come in.
std::vector<TRatingRequest> TScriptedRatingService::Requests() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int TScriptedRatingService::RequestCount() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(requests_.size());
}

// Counts the connections whose answering has ended, raw ones included, even when the peer took
// nothing. A connection that brought no complete request is not counted.
int TScriptedRatingService::Answered() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return answered_;
}

// Takes mutex_, which is not recursive, so neither this nor TServiceConnection::Send may be called
// while holding it.
bool TScriptedRatingService::Stopping() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

// Gives every code that begins with "GC" the same rating and leaves out the rest: ":GC1:TB2" with
// "4.5" gives ":GC1=4.5".
std::string TScriptedRatingService::RatingsLine(const TRatingRequest& request, std::string_view rating)
{
    std::string line;
    for (const std::string& code : request.Codes()) {
        if (code.rfind("GC", 0) == 0)
            line += ":" + code + "=" + std::string(rating);
    }
    return line;
}

// The table comes first, for codes of any beginning; then a non-empty `rating` serves the other
// "GC" codes. With GC1=4.5 in the table and the rating "3", ":GC1:GC2:TB3" gives ":GC1=4.5:GC2=3".
std::string TScriptedRatingService::KnownRatingsLine(const TRatingRequest& request) const
{
    std::string line;
    for (const std::string& code : request.Codes()) {
        const auto known = ratings.find(code);
        if (known != ratings.end())
            line += ":" + code + "=" + known->second;
        else if (code.rfind("GC", 0) == 0 && !rating.empty())
            line += ":" + code + "=" + rating;
    }
    return line;
}

void TScriptedRatingService::Accept()
{
    while (!Stopping()) {
        if (!Ready(listener_, false))
            continue;
        const TNativeSocket accepted = accept(Native(listener_), nullptr, nullptr);
        const auto socket = static_cast<std::intptr_t>(accepted);
        // A failed accept, such as after the destructor's shutdown, goes back to the check of the
        // stop flag.
        if (socket == kNoSocket || socket < 0)
            continue;
        // Each piece of a script goes out as a segment of its own.
        const int noDelay = 1;
        setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        // A blocking send to a peer that reads nothing would keep its thread from looking at the
        // stop flag.
        MakeNonBlocking(socket);
        const std::lock_guard<std::mutex> lock(mutex_);
        // Entered before the thread starts, so that Serve always finds it to erase and the
        // destructor can shut it down.
        open_.insert(socket);
        connections_.emplace_back([this, socket] { Serve(socket); });
    }
}

void TScriptedRatingService::Serve(std::intptr_t socket)
{
    // A raw answer comes before any read and without TLS, even when the service has an identity,
    // and its connection leaves nothing in requests_.
    if (rawAnswer) {
        TServiceConnection connection(socket, nullptr, *this);
        rawAnswer(connection);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++answered_;
        }
        if (connection.Closed())
            WaitForPeersEnd(socket);
        else
            connection.WaitUntil([] { return false; });
    } else if (tls_) {
        // Lives in this block only, so the stream is gone before its socket is closed below.
        TTlsStream tls(*tls_, socket);
        if (Handshake(socket, tls))
            Exchange(socket, &tls);
    } else {
        Exchange(socket, nullptr);
    }
    // Erased and closed under one lock, so that the destructor never meets a closed socket in
    // open_.
    const std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(socket);
    CloseSocket(socket);
}

bool TScriptedRatingService::Handshake(std::intptr_t socket, TTlsStream& tls) const
{
    while (!Stopping()) {
        switch (tls.Handshake()) {
        case TTlsStream::TStep::Done: return true;
        case TTlsStream::TStep::WantRead: Ready(socket, false); break;
        case TTlsStream::TStep::WantWrite: Ready(socket, true); break;
        // A client that refused the certificate, or went.
        default: return false;
        }
    }
    return false;
}

void TScriptedRatingService::Exchange(std::intptr_t socket, TTlsStream* tls)
{
    std::string received;
    if (ReadRequest(socket, tls, received)) {
        TRatingRequest request;
        TScript script;
        bool scripted = false;
        {
            // The index is the list's size, taken and used up under one lock, so that connections
            // running side by side get different numbers.
            const std::lock_guard<std::mutex> lock(mutex_);
            request = ParseRequest(received, static_cast<int>(requests_.size()));
            requests_.push_back(request);
            // The last script serves all further requests: with two scripts, requests 0, 1 and 2
            // get scripts 0, 1 and 1. It is copied, so that it can be sent without the lock.
            scripted = !scripts_.empty();
            if (scripted)
                script = scripts_[std::min<std::size_t>(static_cast<std::size_t>(request.index), scripts_.size() - 1)];
        }
        // The request is already listed and the lock is free, so the handler can call Requests()
        // or Add().
        RunOnRequest(request);
        TServiceConnection connection(socket, tls, *this);
        if (scripted) {
            // A piece of 0 would never move the offset, so it counts as 1. A reply of 10 bytes in
            // pieces of 4 goes out as 4, 4 and 2.
            const std::size_t piece = std::max<std::size_t>(script.piece, 1);
            for (std::size_t offset = 0; offset < script.reply.size(); offset += piece) {
                if (!connection.Send(std::string_view(script.reply).substr(offset, piece)))
                    break;
            }
            if (script.closeAfter)
                connection.Close();
        } else if (answer) {
            answer(request, connection);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++answered_;
        }
        // A connection left open stays so, silent, until the service goes; a closed one waits
        // for the peer's end.
        if (connection.Closed())
            WaitForPeersEnd(socket);
        else
            connection.WaitUntil([] { return false; });
    }
}

void TScriptedRatingService::WaitForPeersEnd(std::intptr_t socket) const
{
    char drained[4096];
    while (!Stopping()) {
        if (!Ready(socket, false))
            continue;
        // Read straight from the socket even under TLS, because the bytes are thrown away and only
        // the end matters. Closing with unread bytes could send a reset.
        const int got = recv(Native(socket), drained, sizeof drained, 0);
        if (got == 0 || (got < 0 && !WouldBlock()))
            return;
    }
}

// Gathers reads until one request is whole, and sets `request` only then. What came after it is
// dropped, since a connection serves one request.
bool TScriptedRatingService::ReadRequest(std::intptr_t socket, TTlsStream* tls, std::string& request) const
{
    std::string received;
    char buffer[64 * 1024];
    while (!Stopping()) {
        const int got = Receive(socket, tls, buffer, sizeof buffer);
        if (got < 0)
            continue;
        if (got == 0)
            return false;
        received.append(buffer, static_cast<std::size_t>(got));
        if (const std::size_t size = CompleteRequestSize(received)) {
            request = received.substr(0, size);
            return true;
        }
    }
    return false;
}

void TScriptedRatingService::RunOnRequest(const TRatingRequest& request)
{
    if (!onRequest)
        return;
    // The handler runs on the test's thread; the answer waits for it, or for the service's end.
    auto done = std::make_shared<bool>(false);
    // `done` is shared and the request copied because this work may run after the wait below has
    // given up.
    post_([this, alive = alive_, done, request] {
        // A service gone has nobody waiting, and its handler's captures may be gone too.
        if (!alive->alive)
            return;
        onRequest(request);
        {
            // Set under the lock, so that the waiting thread cannot check the flag and then sleep
            // through the notice.
            const std::lock_guard<std::mutex> lock(mutex_);
            *done = true;
        }
        // Pauses of other connections wait on the same condition variable, so waking just one
        // could wake the wrong thread.
        changed_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kHandlerWait, [this, &done] { return *done || stopping_; });
}

void SendAndClose(TServiceConnection& connection, std::string_view bytes)
{
    connection.Send(bytes);
    connection.Close();
}

// Sends `head` and then `total` bytes of repeated filler, without holding them all in memory. A
// total of 0 or less sends the head alone.
void SendStream(TServiceConnection& connection, std::string_view head, std::int64_t total, std::string_view filler)
{
    if (!connection.Send(head))
        return;
    std::string piece;
    // The filler must not be empty, or this never ends. Whole fillers are added until 64 KiB are
    // reached, so 10 bytes make a piece of 65540 and the pattern runs on unbroken from piece to
    // piece; a total of 100000 then goes as 65540 and 34460.
    while (piece.size() < 64 * 1024)
        piece += filler;
    for (std::int64_t left = total; left > 0;) {
        const auto size
            = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(piece.size())));
        if (!connection.Send(std::string_view(piece).substr(0, size)))
            return;
        left -= static_cast<std::int64_t>(size);
    }
    connection.Close();
}

// The pause comes before each byte, so 20 bytes at 50 ms take at least a second.
void SendSlowly(TServiceConnection& connection, std::string_view bytes, int intervalMs)
{
    for (const char byte : bytes) {
        if (!connection.Pause(std::chrono::milliseconds(intervalMs)) || !connection.Send(std::string_view(&byte, 1)))
            return;
    }
    connection.Close();
}

// Without Close, the connection stays open after the bytes until the service goes.
void SendAndHold(TServiceConnection& connection, std::string_view bytes)
{
    connection.Send(bytes);
}

// The client gets neither bytes nor an end, for as long as the service stands.
void SayNothing(const TRatingRequest&, TServiceConnection&)
{
}

// `extraHeaders` goes in as it is, so it must be empty or whole lines that each end in "\r\n".
std::string HttpReply(std::string_view status, std::string_view body, std::string_view extraHeaders)
{
    return "HTTP/1.0 " + std::string(status) + "\r\nContent-Type: text/plain\r\n" + std::string(extraHeaders)
        + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

std::uint16_t UnusedPort()
{
    // Winsock must be running for the probe even when no service stands.
    [[maybe_unused]] const TSocketLibrary library;
    std::uint16_t port = 0;
    // Bound but not listening, so no client can connect to it meanwhile.
    const std::intptr_t probe = BoundLoopback(port, false);
    if (probe == kNoSocket)
        throw std::runtime_error("no free port");
    // Nothing holds the port from here on, so it is best used soon.
    CloseSocket(probe);
    return port;
}
