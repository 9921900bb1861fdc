#include "core/rated_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/messages.h"
#include "core/messenger.h"
#include "core/platform/file_error.h"
#include "core/rated/rated_kinds.h"

namespace {

// What a path that is no plain file is, for the user: a folder opens for reading on POSIX, and
// a pipe or a device would keep the run waiting, so none of them is read.
std::string WhatItIs(const std::filesystem::path& path)
{
    std::error_code ignored;
    switch (std::filesystem::status(path, ignored).type()) {
    case std::filesystem::file_type::directory: return std::string(ReasonFor(TFileRefusal::IsFolder));
    case std::filesystem::file_type::fifo: return std::string(ReasonFor(TFileRefusal::IsPipe));
    case std::filesystem::file_type::socket: return std::string(ReasonFor(TFileRefusal::IsSocket));
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character: return std::string(ReasonFor(TFileRefusal::IsDevice));
    default: return {};
    }
}

// Links in the path are followed once, before the file is read.
std::string ResolvedOnce(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(PathFromUtf8(path), error);
    return error ? path : Utf8FromPath(resolved);
}

// Opens the file for the run, or says why not: the reason in the system's words, or what the
// path names when it names no plain file.
bool Open(const std::string& path, TOpenedFile& opened, std::string& reason)
{
    if (path.empty())
        return false;
    if (std::string what = WhatItIs(PathFromUtf8(path)); !what.empty()) {
        reason = std::move(what);
        return false;
    }
    opened.path = ResolvedOnce(path);
    opened.file.reset(OpenForReadingNoWait(opened.path, &reason));
    if (opened.file == nullptr)
        return false;
    if (!IdentifyOpenFile(opened.file.get(), opened.identity)) {
        reason = LastSystemReason();
        return false;
    }
    // Every kind reads the file in large blocks of its own; a stream buffer would only copy
    // twice. Set before the first read, as the C library asks.
    std::setvbuf(opened.file.get(), nullptr, _IONBF, 0);
    // Read as a stream and put back to the start, so that a kind may read it as a stream from
    // there: on Windows a read by offset moves the stream's position.
    char start[4] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, opened.file.get());
    if (std::ferror(opened.file.get())) {
        reason = LastSystemReason();
        return false;
    }
    std::rewind(opened.file.get());
    opened.start.assign(start, got);
    return true;
}

} // namespace

std::unique_ptr<TRatedFile> OpenRatedFile(
    const std::string& path, const TRatedFileSettings& settings, TMessenger& messenger)
{
    TOpenedFile opened;
    std::string reason;
    if (!Open(path, opened, reason)) {
        // An empty path names no file, and no system call said why.
        messenger.Report(TMessage(TMessageId::GpxNotOpened, TFileError{path, reason}));
        return nullptr;
    }
    const TRatedKind& kind = RecogniseKind(opened);
    return kind.make(std::move(opened), settings);
}

std::string_view RatedFileKind(const std::string& path)
{
    TOpenedFile opened;
    std::string reason;
    if (!Open(path, opened, reason))
        return {};
    return RecogniseKind(opened).name;
}
