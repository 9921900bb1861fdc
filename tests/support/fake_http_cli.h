#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http_cli.h"
#include "core/http_failure.h"

// The HTTP client of a run without a network: it answers each post like the rating service,
// from a table of the codes it knows, or, where a test scripts them, with the outcomes of its
// script. It keeps the run's last reply as the reply file does: a request without a body leaves
// the earlier reply to be read again.
class TFakeHttpCli final : public THttpCli {
public:
    TFakeHttpCli() = default;
    // A service that knows the codes of `known`, with their ratings.
    explicit TFakeHttpCli(std::map<std::string, std::string> known) : ratings(std::move(known)) { }

    // What one request comes to.
    struct TOutcome {
        bool posted = true;
        // The reply's body; none for a request that brought no body.
        std::optional<std::string> reply;
        // Why a failed Post failed, as the transport would name it.
        THttpFailureKind failure = THttpFailureKind::ConnectionRefused;
    };

    bool Post(const std::string& url, const std::string& body) override
    {
        ++posts;
        aborted_ = false;
        if (log != nullptr)
            log->push_back("post");
        urls.push_back(url);
        bodies.push_back(body);
        const TOutcome outcome = script.empty() ? TOutcome{true, ReplyTo(body)} : script.front();
        if (script.size() > 1)
            script.pop_front();
        // The event loop that turns while a real client waits: Cancel, the time-out and the
        // user's clicks happen here, and an Abort then ends the request unanswered.
        if (duringPost)
            duringPost();
        last_ = THttpFailure{};
        if (aborted_)
            return false;
        if (outcome.reply)
            kept_ = outcome.reply;
        if (!outcome.posted && outcome.failure != THttpFailureKind::None) {
            last_.kind = outcome.failure;
            last_.address = url;
        }
        return outcome.posted;
    }
    void Abort() override
    {
        ++aborts;
        if (log != nullptr)
            log->push_back("abort");
        aborted_ = true;
    }
    std::string DocName() const override { return "api.php"; }
    THttpFailure LastFailure() const override { return last_; }
    void DocEnd() override { ++docEnds; }
    bool ReadReply(const TReplyPiece& take) override
    {
        ++reads;
        if (!kept_)
            return false;
        const std::string_view reply(*kept_);
        const std::size_t piece = pieceSize == 0 ? reply.size() : pieceSize;
        for (std::size_t at = 0; at < reply.size(); at += piece) {
            if (!take(reply.substr(at, piece)))
                break;
        }
        return true;
    }

    // The codes the service knows, with their ratings; a request is answered from this table
    // while there is no script.
    std::map<std::string, std::string> ratings;
    // The rating of a code that the table does not hold, by a rule; none leaves it unrated.
    std::function<std::optional<std::string>(const std::string& code)> rateOthers;
    // The outcomes of the requests in turn; the last one repeats for every later request.
    std::deque<TOutcome> script;
    // Runs while each request waits; `posts` counts the request that waits.
    std::function<void()> duringPost;
    // The bytes of each piece that ReadReply hands on, so that reading across pieces is
    // exercised; 0 hands the reply whole.
    std::size_t pieceSize = 0;
    // Where each request and Abort is written, in one order with the window's calls; none when
    // null.
    std::vector<std::string>* log = nullptr;

    int posts = 0;
    int aborts = 0;
    int docEnds = 0;
    int reads = 0;
    std::vector<std::string> urls;
    std::vector<std::string> bodies;

private:
    // The service's reply: one line that rates every known code of the body.
    std::string ReplyTo(const std::string& body) const
    {
        std::string reply;
        std::istringstream names(body.substr(body.find(':') + 1));
        for (std::string name; std::getline(names, name, ':');) {
            const auto rating = ratings.find(name);
            if (rating != ratings.end())
                reply += ":" + name + "=" + rating->second;
            else if (const std::optional<std::string> other = rateOthers ? rateOthers(name) : std::nullopt)
                reply += ":" + name + "=" + *other;
        }
        return reply + "\r\n";
    }

    bool aborted_ = false;
    std::optional<std::string> kept_;
    THttpFailure last_;
};
