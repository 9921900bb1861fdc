#include "service/http/http_client.h"

#include "service/http/document_name.h"

bool THttpClient::Post(const std::string& url, const std::string& body)
{
    if (busy_)
        return false;
    busy_ = true;
    finished_ = false;
    failed_ = false;
    statusCode_ = 0;
    reasonPhrase_.clear();
    relocations_ = 0;
    failure_ = THttpFailure{};
    url_ = ParseHttpUrl(url);
    NoteAddress(url);
    method_ = "POST";
    body_ = body;
    docName_ = DocumentName(url_ ? HttpUrlText(*url_) : url, "");

    StartRequest();
    if (!finished_)
        WaitForEnd();

    body_.clear();
    busy_ = false;
    return !failed_;
}

void THttpClient::Abort()
{
    if (busy_ && !finished_)
        Fail(THttpFailureKind::Aborted);
}

std::string THttpClient::DocName() const
{
    return docName_;
}

bool THttpClient::Relocating() const
{
    return parser_ && parser_->HeadComplete() && parser_->Head().location.has_value();
}

void THttpClient::StartRequest()
{
    ++requestId_;
    Disconnect();
    parser_ = std::make_unique<THttpResponseParser>(Limits);
    docBegun_ = false;
    connected_ = false;
    if (!url_)
        return Fail(THttpFailureKind::NotHttpAddress);
    Connect(url_->host, url_->port, url_->secure);
}

void THttpClient::Connected()
{
    connected_ = true;
    Send(HttpRequestBytes(method_, *url_, body_, Headers));
}

bool THttpClient::Arrived(std::string_view bytes)
{
    const std::uint64_t request = requestId_;
    const bool headWasComplete = parser_->HeadComplete();
    std::string body;
    parser_->Feed(bytes, body);
    if (parser_->Stage() == THttpResponseParser::TStage::Failed) {
        Fail(THttpFailureKind::BrokenReply);
        return false;
    }
    if (!headWasComplete && parser_->HeadComplete()) {
        const THttpResponseHead& head = parser_->Head();
        statusCode_ = head.status;
        reasonPhrase_ = head.reason;
        docName_ = DocumentName(HttpUrlText(*url_), head.contentType);
    }
    if (!body.empty() && !DeliverBody(body)) {
        if (!finished_ && request == requestId_)
            ReplyDone();
        return false;
    }
    if (finished_ || request != requestId_)
        return false;
    // An error status ends the reply with the part of the body that came along with its header.
    if (parser_->Stage() == THttpResponseParser::TStage::Complete || (parser_->HeadComplete() && statusCode_ > 399)) {
        ReplyDone();
        return false;
    }
    return true;
}

bool THttpClient::DeliverBody(const std::string& bytes)
{
    const std::uint64_t request = requestId_;
    if (!docBegun_) {
        docBegun_ = true;
        const bool opened = OnDocBegin ? OnDocBegin() : true;
        if (!opened || finished_ || request != requestId_)
            return false;
    }
    // Without a receive stream the body is dropped.
    TRcvdStream* stream = RcvdStream();
    return stream == nullptr || stream->Write(bytes);
}

void THttpClient::Closed()
{
    // The parser is closed below, so a second report for the same connection stops here.
    if (!Reading())
        return;
    parser_->Close();
    Disconnect();
    // A reply whose header never ended leaves Post waiting, as a silent service does, until
    // Abort or the application's quit.
    if (parser_->Stage() == THttpResponseParser::TStage::Headers)
        return;
    ReplyDone();
}

void THttpClient::ReplyDone()
{
    const std::uint64_t request = requestId_;
    Disconnect();
    if (docBegun_) {
        docBegun_ = false;
        if (OnDocEnd)
            OnDocEnd();
        if (finished_ || request != requestId_)
            return;
    }
    const THttpResponseHead& head = parser_->Head();
    if (parser_->HeadComplete() && head.location) {
        if (++relocations_ > kMaxRelocations)
            return Fail(THttpFailureKind::TooManyRelocations);
        const std::string location = *head.location;
        const bool wasSecure = url_->secure;
        url_ = ResolveHttpUrl(*url_, location);
        NoteAddress(location);
        // What came inside TLS is not handed to anyone on the way in the clear.
        if (url_ && wasSecure && !url_->secure)
            return Fail(THttpFailureKind::InsecureRelocation);
        method_ = "GET";
        body_.clear();
        docName_ = DocumentName(url_ ? HttpUrlText(*url_) : location, "");
        return StartRequest();
    }
    if (statusCode_ > 401) {
        failure_.kind = THttpFailureKind::HttpStatus;
        failure_.status = statusCode_;
        failure_.reasonPhrase = reasonPhrase_;
    }
    Finish(statusCode_ > 401);
}

void THttpClient::Fail(THttpFailureKind why)
{
    if (finished_)
        return;
    statusCode_ = kOwnFailureStatus;
    reasonPhrase_.clear();
    failure_.kind = why;
    Finish(true);
}

void THttpClient::NoteAddress(const std::string& text)
{
    // An address the client cannot take apart is named as it was written.
    failure_.address = url_ ? HttpUrlText(*url_) : text;
    failure_.host = url_ ? url_->host : std::string{};
}

void THttpClient::Finish(bool failed)
{
    if (finished_)
        return;
    // Set before Disconnect and OnDocEnd run, so that an Abort or Fail coming from them does
    // nothing.
    finished_ = true;
    failed_ = failed;
    Disconnect();
    if (docBegun_) {
        docBegun_ = false;
        if (OnDocEnd)
            OnDocEnd();
    }
    RequestEnded();
}
