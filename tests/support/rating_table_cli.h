#pragma once

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "core/http_cli.h"

// Answers each post like the rating service, from a table of the codes it knows: for the runs
// in process that need ratings and no network.
class TRatingTableCli : public THttpCli {
public:
    explicit TRatingTableCli(std::map<std::string, std::string> ratings) : ratings_(std::move(ratings)) { }

    bool Post(const std::string&, const std::string& body) override
    {
        ++posts;
        if (duringPost)
            duringPost();
        reply_.clear();
        std::istringstream names(body.substr(body.find(':') + 1));
        for (std::string name; std::getline(names, name, ':');) {
            const auto rating = ratings_.find(name);
            if (rating != ratings_.end())
                reply_ += ":" + name + "=" + rating->second;
        }
        reply_ += "\r\n";
        return true;
    }
    void Abort() override { }
    std::string DocName() const override { return "api.php"; }
    void DocEnd() override { }
    bool ReadReply(const TReplyPiece& take) override
    {
        take(reply_);
        return true;
    }

    int posts = 0;
    // Stands for the event loop that turns while a real client waits.
    std::function<void()> duringPost;

private:
    std::map<std::string, std::string> ratings_;
    std::string reply_;
};
