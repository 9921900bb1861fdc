#include "service/reply_file.h"

#include <array>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_layer.h"
#include "service/document_name.h"

namespace {

constexpr std::string_view kRunFolderPrefix = "reply-";
constexpr const char* kRunFolderPattern = "reply-XXXXXX";
constexpr std::size_t kReadPiece = 64 * 1024;

// Opens `name` inside the folder `folder`, never through a link, without waiting (a pipe or a
// device would keep the open or the reads waiting); only a regular file is kept.
TFileDescriptor OpenRegularFile(int folder, const std::string& name, int flags)
{
    int fd;
    do {
        fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    TFileDescriptor file(fd);
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return file;
}

TFileDescriptor OpenFolder(int folder, const char* name)
{
    return TFileDescriptor(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool Lock(const TFileDescriptor& file, int how)
{
    int locked;
    do {
        locked = ::flock(file.Get(), how);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

// The names in the folder open as `folder`, without "." and "..".
std::vector<std::string> Names(const TFileDescriptor& folder)
{
    std::vector<std::string> names;
    const int fd = ::dup(folder.Get());
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (listing == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// A run holds the lock of its folder until the folder is gone; a folder whose lock can be had
// belongs to a run that was killed before it could remove it, and goes now.
void RemoveAbandonedRunFolders(const TFileDescriptor& privateFolder)
{
    for (const std::string& name : Names(privateFolder)) {
        if (name.compare(0, kRunFolderPrefix.size(), kRunFolderPrefix) != 0)
            continue;
        const TFileDescriptor folder = OpenFolder(privateFolder.Get(), name.c_str());
        if (!folder.IsOpen() || !Lock(folder, LOCK_EX | LOCK_NB))
            continue;
        for (const std::string& reply : Names(folder))
            ::unlinkat(folder.Get(), reply.c_str(), 0);
        ::unlinkat(privateFolder.Get(), name.c_str(), AT_REMOVEDIR);
    }
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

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
    const std::string name = http_.DocName();
    if (!runFolderFd_.IsOpen() || names_.count(name) == 0)
        return false;
    const TFileDescriptor file = OpenRegularFile(runFolderFd_.Get(), name, O_RDONLY);
    if (!file.IsOpen())
        return false;
    std::array<char, kReadPiece> piece{};
    for (;;) {
        const ssize_t got = ::read(file.Get(), piece.data(), piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0 || !take(std::string_view(piece.data(), static_cast<std::size_t>(got))))
            return true;
    }
}

bool TReplyFile::httpDocBegin()
{
    httpDocEnd();
    const std::string name = http_.DocName();
    // The document name is plain already; this is the last word on what may be opened here.
    bool made = IsPlainFileName(name) && MakeRunFolder();
    if (made && names_.count(name) != 0) {
        // This run's earlier reply of the same name is replaced, never appended to.
        made = ::unlinkat(runFolderFd_.Get(), name.c_str(), 0) == 0 || errno == ENOENT;
        if (made)
            names_.erase(name);
    }
    if (made) {
        file_ = OpenRegularFile(runFolderFd_.Get(), name, O_WRONLY | O_CREAT | O_EXCL);
        made = file_.IsOpen();
    }
    if (!made) {
        requestWhole_ = false;
        return false;
    }
    names_.insert(name);
    fileName_ = name;
    stored_ = 0;
    fileWhole_ = true;
    http_.SetRcvdStream(this);
    return true;
}

void TReplyFile::httpDocEnd()
{
    if (!file_.IsOpen())
        return;
    if (http_.RcvdStream() == this)
        http_.SetRcvdStream(nullptr);
    if (!file_.Close())
        fileWhole_ = false;
    // A reply kept in part is no reply: it goes, so that nothing reads it later.
    if (!fileWhole_) {
        Remove(fileName_);
        requestWhole_ = false;
    }
}

bool TReplyFile::Write(std::string_view bytes)
{
    if (!file_.IsOpen() || !fileWhole_)
        return false;
    if (bytes.size() > kMaxReplyBytes - stored_ || !WriteAll(file_.Get(), bytes)) {
        fileWhole_ = false;
        return false;
    }
    stored_ += bytes.size();
    return true;
}

void TReplyFile::EndRun()
{
    httpDocEnd();
    if (!runFolderFd_.IsOpen())
        return;
    while (!names_.empty())
        Remove(*names_.begin());
    // Removed while still locked, so no other run clears it away at the same time.
    ::rmdir(runFolder_.c_str());
    runFolderFd_ = TFileDescriptor();
    runFolder_.clear();
}

bool TReplyFile::MakeRunFolder()
{
    if (runFolderFd_.IsOpen())
        return true;
    const std::optional<std::string> privateFolder = EnsureUserPrivateFolder(temporaryFolder_);
    if (!privateFolder)
        return false;
    // Runs make and clear away their folders one at a time, so that no run takes the folder
    // of another for abandoned in the moment between its making and its locking.
    const TFileDescriptor privateFd = OpenFolder(AT_FDCWD, privateFolder->c_str());
    if (!privateFd.IsOpen() || !Lock(privateFd, LOCK_EX))
        return false;
    RemoveAbandonedRunFolders(privateFd);
    std::string path = *privateFolder + "/" + kRunFolderPattern;
    if (::mkdtemp(path.data()) == nullptr)
        return false;
    TFileDescriptor folder = OpenFolder(AT_FDCWD, path.c_str());
    if (!folder.IsOpen() || !Lock(folder, LOCK_EX | LOCK_NB)) {
        ::rmdir(path.c_str());
        return false;
    }
    runFolder_ = std::move(path);
    runFolderFd_ = std::move(folder);
    return true;
}

void TReplyFile::Remove(const std::string& name)
{
    if (runFolderFd_.IsOpen())
        ::unlinkat(runFolderFd_.Get(), name.c_str(), 0);
    names_.erase(name);
}

void BindReplyFile(THttpTransport& http, TReplyFile& replyFile)
{
    http.OnDocBegin = [&replyFile] { return replyFile.httpDocBegin(); };
    http.OnDocEnd = [&replyFile] { replyFile.httpDocEnd(); };
}
