#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/http_cli.h"
#include "core/platform/reply_folder.h"

// The reply file: each reply body is kept in a folder of this run's own (TReplyFolder, on each
// platform's own file calls), made inside the user's private folder, under the transport's
// DocName(), written the same on every platform (service/reply_name.h). The name chooses a file inside that
// folder and never one outside it, so nothing the service sends can reach the user's files;
// the folder is fresh for each run, so no run reads another's reply, and nothing but this run
// can have put anything in it. Each file is created anew without following links, a regular
// file or nothing; the folder and everything in it goes when the run ends.
//
// The exchange posts through the reply file, which hands the request to the transport: that
// is how it knows where a request begins, and how a reply that it could not keep whole (a
// write error, a full disk, a failed close, a first line longer than kMaxReplyBytes) fails its
// request as a failed request does, instead of being read in part.
//
// The run's folder holds at most one reply, the one a later read would take: a reply goes
// when the next one begins, and the body of a reply that names a new location, which nothing
// reads, is not kept at all. So a run never stores more than kMaxReplyBytes at once, however
// many batches and new locations it goes through.
//
// A TReplyFile must not outlive the transport it writes for.
class TReplyFile final : public THttpCli, private TRcvdStream {
public:
    // Only the reply's first line is read, and storing more would only fill the disk: a reply
    // longer than this keeps what fits when its first line ended within it, and stores nothing
    // after; one whose first line runs past it is no reply of the rating service, and fails.
    static constexpr std::size_t kMaxReplyBytes = std::size_t{16} << 20;

    // `temporaryFolder` is the system's temporary folder, where the user's private folder is.
    TReplyFile(THttpTransport& http, std::string temporaryFolder);
    ~TReplyFile() override;
    TReplyFile(const TReplyFile&) = delete;
    TReplyFile& operator=(const TReplyFile&) = delete;

    // THttpCli, for the exchange.
    bool Post(const std::string& url, const std::string& body) override;
    void Abort() override;
    std::string DocName() const override;
    // The transport's cause; a reply that the transport took but this could not keep whole is
    // ReplyNotKept.
    THttpFailure LastFailure() const override { return failure_; }
    void DocEnd() override;
    bool ReadReply(const TReplyPiece& take) override;
    // Ends the run (EndRun).
    void ForgetReplies() override { EndRun(); }

    // The document events of the transport. BeginReply makes the file of the transport's
    // document name (replacing this run's earlier reply of that name) and the transport's
    // receive stream; false when it cannot, and the transport then drops the connection.
    bool BeginReply();
    // Closes the file and leaves the transport without a receive stream; harmless when no
    // file is open, so it may run twice.
    void EndReply();

    // Ends the run: every reply file and the run's folder are removed. The next reply starts
    // a new run in a new folder. The destructor does the same.
    void EndRun();

    // The folder of this run's replies; empty before the first reply of a run.
    const std::string& RunFolder() const { return folder_.Path(); }

private:
    bool Write(std::string_view bytes) override;

    THttpTransport& http_;
    const std::string temporaryFolder_;

    TReplyFolder folder_;
    // The reply being written.
    TReplyFolder::TFile file_;
    std::string fileName_;
    std::size_t stored_ = 0;
    bool fileWhole_ = true;
    // Whether the bytes kept hold a whole first line.
    bool firstLineEnded_ = false;

    // Whether every reply body of the request in flight was kept whole.
    bool posting_ = false;
    bool requestWhole_ = true;
    THttpFailure failure_;
};

// Binds the transport's document events straight to `replyFile`.
void BindReplyFile(THttpTransport& http, TReplyFile& replyFile);

// Ends the run of a reply file when it goes: one Add Ratings run in a window that stays.
class TReplyRun {
public:
    explicit TReplyRun(TReplyFile& replyFile) : replyFile_(replyFile) { }
    ~TReplyRun() { replyFile_.EndRun(); }
    TReplyRun(const TReplyRun&) = delete;
    TReplyRun& operator=(const TReplyRun&) = delete;

private:
    TReplyFile& replyFile_;
};
