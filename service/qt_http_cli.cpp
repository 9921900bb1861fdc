#include "service/qt_http_cli.h"

#include "service/document_name.h"
#include "service/http_request.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>

namespace {

// Enough to keep the wire busy while bounding what waits unread when a handler is slow.
constexpr qint64 kReadBufferSize = 64 * 1024;

std::string ToStdString(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace

void TQtHttpCli::TSocketDeleter::operator()(QTcpSocket* socket) const
{
    // The socket may be the sender of the signal being handled: silence it and let the
    // event loop delete it.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

TQtHttpCli::TQtHttpCli(QObject* parent) : QObject(parent)
{
}

TQtHttpCli::~TQtHttpCli() = default;

bool TQtHttpCli::Post(const std::string& url, const std::string& body)
{
    if (busy_)
        return false;
    busy_ = true;
    finished_ = false;
    failed_ = false;
    statusCode_ = 0;
    relocations_ = 0;
    url_ = QUrl(QString::fromStdString(url));
    method_ = "POST";
    body_ = QByteArray(body.data(), static_cast<qsizetype>(body.size()));
    docName_ = DocumentName(ToStdString(url_), "");

    QMetaObject::Connection quitting;
    if (QCoreApplication::instance() != nullptr)
        quitting = connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            if (busy_)
                Fail(kOwnFailureStatus);
        });

    StartRequest();
    if (!finished_) {
        QEventLoop loop;
        waitLoop_ = &loop;
        loop.exec();
        waitLoop_ = nullptr;
        // Only the application's quit ends every event loop of the thread without us.
        if (!finished_)
            Fail(kOwnFailureStatus);
    }

    disconnect(quitting);
    body_.clear();
    busy_ = false;
    return !failed_;
}

void TQtHttpCli::Abort()
{
    if (busy_ && !finished_)
        Fail(kOwnFailureStatus);
}

std::string TQtHttpCli::DocName() const
{
    return docName_;
}

void TQtHttpCli::StartRequest()
{
    ++requestId_;
    parser_ = std::make_unique<THttpResponseParser>(Limits);
    docBegun_ = false;
    connected_ = false;
    closePending_ = false;
    if (!url_.isValid() || url_.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0
        || url_.host().isEmpty())
        return Fail(kOwnFailureStatus);

    socket_.reset(new QTcpSocket);
    socket_->setReadBufferSize(kReadBufferSize);
    connect(socket_.get(), &QTcpSocket::connected, this, &TQtHttpCli::OnConnected);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &TQtHttpCli::OnReadyRead);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &TQtHttpCli::OnDisconnected);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &TQtHttpCli::OnSocketError);
    socket_->connectToHost(url_.host(), static_cast<quint16>(url_.port(80)));
}

void TQtHttpCli::OnConnected()
{
    connected_ = true;
    socket_->write(HttpRequestBytes(method_, url_, body_, {Accept, ContentTypePost, Agent}));
}

void TQtHttpCli::OnReadyRead()
{
    // A handler that runs an event loop of its own may bring us back here; the outer call
    // goes on reading, so the body keeps its order.
    if (reading_)
        return;
    reading_ = true;
    const quint64 request = requestId_;
    while (!finished_ && request == requestId_ && socket_ && socket_->bytesAvailable() > 0) {
        const QByteArray arrival = socket_->readAll();
        if (!HandleArrival(arrival))
            break;
    }
    reading_ = false;
    if (closePending_ && !finished_ && request == requestId_)
        OnDisconnected();
}

bool TQtHttpCli::HandleArrival(const QByteArray& arrival)
{
    const quint64 request = requestId_;
    const bool headWasComplete = parser_->HeadComplete();
    std::string body;
    parser_->Feed(std::string_view(arrival.constData(), static_cast<std::size_t>(arrival.size())), body);
    if (parser_->Stage() == THttpResponseParser::TStage::Failed) {
        Fail(kOwnFailureStatus);
        return false;
    }
    if (!headWasComplete && parser_->HeadComplete()) {
        const THttpResponseHead& head = parser_->Head();
        statusCode_ = head.status;
        docName_ = DocumentName(ToStdString(url_), head.contentType);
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

bool TQtHttpCli::DeliverBody(const std::string& bytes)
{
    const quint64 request = requestId_;
    if (!docBegun_) {
        docBegun_ = true;
        const bool opened = OnDocBegin ? OnDocBegin() : true;
        if (!opened || finished_ || request != requestId_)
            return false;
    }
    TRcvdStream* stream = RcvdStream();
    return stream == nullptr || stream->Write(bytes);
}

void TQtHttpCli::OnDisconnected()
{
    if (finished_ || !parser_ || parser_->Closed())
        return;
    if (reading_) {
        closePending_ = true;
        return;
    }
    const quint64 request = requestId_;
    // Bytes that arrived together with the close are still part of the reply.
    while (socket_ && socket_->bytesAvailable() > 0 && !finished_ && request == requestId_) {
        reading_ = true;
        const bool goOn = HandleArrival(socket_->readAll());
        reading_ = false;
        if (!goOn)
            return;
    }
    if (finished_ || request != requestId_)
        return;
    parser_->Close();
    CloseSocket();
    // A reply whose header never ended leaves Post waiting, as a silent service does, until
    // Abort or the application's quit.
    if (parser_->Stage() == THttpResponseParser::TStage::Headers)
        return;
    ReplyDone();
}

void TQtHttpCli::OnSocketError()
{
    if (finished_)
        return;
    // Before the request went out the service cannot be reached; later an error is the end
    // of the connection and the reply is judged by what arrived.
    if (!connected_)
        return Fail(kOwnFailureStatus);
    OnDisconnected();
}

void TQtHttpCli::ReplyDone()
{
    const quint64 request = requestId_;
    CloseSocket();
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
            return Fail(kOwnFailureStatus);
        url_ = url_.resolved(QUrl(QString::fromStdString(*head.location)));
        method_ = "GET";
        body_.clear();
        docName_ = DocumentName(ToStdString(url_), "");
        return StartRequest();
    }
    Finish(statusCode_ > 401);
}

void TQtHttpCli::Fail(int status)
{
    if (finished_)
        return;
    statusCode_ = status;
    Finish(true);
}

void TQtHttpCli::Finish(bool failed)
{
    if (finished_)
        return;
    finished_ = true;
    failed_ = failed;
    CloseSocket();
    if (docBegun_) {
        docBegun_ = false;
        if (OnDocEnd)
            OnDocEnd();
    }
    if (waitLoop_ != nullptr)
        waitLoop_->quit();
}

void TQtHttpCli::CloseSocket()
{
    socket_.reset();
}
