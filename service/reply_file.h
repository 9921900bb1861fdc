#pragma once

#include <QFile>

#include <memory>

class TQtHttpCli;

// The reply file: each reply body goes to a file in the current folder named by the client's
// DocName(). It is replaced when a body begins and closed when it ends, and nothing deletes
// it afterwards, so the exchange reads it once Post has returned and it stays on disk.
// A TReplyFile must not outlive the client it writes for.
class TReplyFile {
public:
    explicit TReplyFile(TQtHttpCli& http) : http_(http) {}
    ~TReplyFile();
    TReplyFile(const TReplyFile&) = delete;
    TReplyFile& operator=(const TReplyFile&) = delete;

    // Deletes the file of the client's document name, creates it anew and makes it the
    // client's receive stream. False when it cannot be created: the client then drops the
    // connection.
    bool httpDocBegin();

    // Closes the file and leaves the client without a receive stream; harmless when no file
    // is open, so it may run twice.
    void httpDocEnd();

private:
    TQtHttpCli& http_;
    std::unique_ptr<QFile> file_;
};

// Binds the client's document events straight to `replyFile`.
void BindReplyFile(TQtHttpCli& http, TReplyFile& replyFile);
