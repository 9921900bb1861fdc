#include "service/reply_file.h"

#include "service/qt_http_cli.h"

TReplyFile::~TReplyFile()
{
    httpDocEnd();
}

bool TReplyFile::httpDocBegin()
{
    httpDocEnd();
    const QString name = QString::fromStdString(http_.DocName());
    QFile::remove(name);
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file_ = std::move(file);
    http_.SetRcvdStream(file_.get());
    return true;
}

void TReplyFile::httpDocEnd()
{
    if (!file_)
        return;
    if (http_.RcvdStream() == file_.get())
        http_.SetRcvdStream(nullptr);
    file_.reset();
}

void BindReplyFile(TQtHttpCli& http, TReplyFile& replyFile)
{
    http.OnDocBegin = [&replyFile] { return replyFile.httpDocBegin(); };
    http.OnDocEnd = [&replyFile] { replyFile.httpDocEnd(); };
}
