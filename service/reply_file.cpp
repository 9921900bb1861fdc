#include "service/reply_file.h"

#include <utility>

#include "core/reply_line.h"
#include "service/http/document_name.h"
#include "service/reply_name.h"

TReplyFile::TReplyFile(THttpTransport& http, std::string temporaryFolder)
    : http_(http), temporaryFolder_(std::move(temporaryFolder))
{
}

TReplyFile::~TReplyFile()
{
    EndRun();
}

bool TReplyFile::Post(const std::string& url, const std::string& body)
{
    // The transport refuses a second request while one is in flight; so do we, before it
    // could mix up what we know of the first.
    if (posting_)
        return false;
    posting_ = true;
    requestWhole_ = true;
    const bool succeeded = http_.Post(url, body);
    posting_ = false;
    failure_ = http_.LastFailure();
    // The transport's own cause comes first: a reply cut short by it was never whole anyway.
    if (succeeded && !requestWhole_) {
        failure_.kind = THttpFailureKind::ReplyNotKept;
        if (failure_.address.empty())
            failure_.address = url;
    }
    return succeeded && requestWhole_;
}

void TReplyFile::Abort()
{
    http_.Abort();
}

std::string TReplyFile::DocName() const
{
    return http_.DocName();
}

void TReplyFile::DocEnd()
{
    http_.DocEnd();
}

bool TReplyFile::ReadReply(const TReplyPiece& take)
{
    return folder_.Read(StoredReplyName(http_.DocName()), take);
}

bool TReplyFile::BeginReply()
{
    EndReply();
    // The body of a reply that names a new location is never read: it is dropped, not kept,
    // and the reply kept before it stays the one a reply without a body reads.
    if (http_.Relocating()) {
        http_.SetRcvdStream(nullptr);
        return true;
    }
    // Every platform keeps the reply under the same name, one that each of them can create.
    const std::string name = StoredReplyName(http_.DocName());
    // The document name is plain already; this is the last word on what may be opened here.
    if (IsPlainFileName(name) && folder_.Make(temporaryFolder_))
        file_ = folder_.Create(name);
    if (!file_.IsOpen()) {
        requestWhole_ = false;
        return false;
    }
    fileName_ = name;
    stored_ = 0;
    fileWhole_ = true;
    firstLineEnded_ = false;
    http_.SetRcvdStream(this);
    return true;
}

void TReplyFile::EndReply()
{
    if (!file_.IsOpen())
        return;
    if (http_.RcvdStream() == this)
        http_.SetRcvdStream(nullptr);
    if (!file_.Close())
        fileWhole_ = false;
    // A reply kept in part is no reply: it goes, so that nothing reads it later.
    if (!fileWhole_) {
        folder_.RemoveFile(fileName_);
        requestWhole_ = false;
    }
}

bool TReplyFile::Write(std::string_view bytes)
{
    if (!file_.IsOpen() || !fileWhole_)
        return false;
    const std::string_view kept = bytes.substr(0, kMaxReplyBytes - stored_);
    if (!firstLineEnded_ && FirstReplyLine(kept).size() < kept.size())
        firstLineEnded_ = true;
    if (!file_.Write(kept)) {
        fileWhole_ = false;
        return false;
    }
    stored_ += kept.size();
    if (kept.size() == bytes.size())
        return true;
    // Past the bound. Only the first line is ever read: when it ended within the bound, what
    // is kept holds it whole and serves; otherwise this is no reply of the rating service.
    // Either way nothing more of it is wanted, and the connection goes.
    if (!firstLineEnded_)
        fileWhole_ = false;
    return false;
}

void TReplyFile::EndRun()
{
    EndReply();
    folder_.Remove();
}

void BindReplyFile(THttpTransport& http, TReplyFile& replyFile)
{
    http.OnDocBegin = [&replyFile] { return replyFile.BeginReply(); };
    http.OnDocEnd = [&replyFile] { replyFile.EndReply(); };
}
