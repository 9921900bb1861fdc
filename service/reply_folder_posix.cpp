#include "service/reply_folder.h"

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
#include "service/file_descriptor.h"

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
    struct stat info { };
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

int AsDescriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

TReplyFolder::TFile::~TFile()
{
    Close();
}

TReplyFolder::TFile::TFile(TFile&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle))
{
}

TReplyFolder::TFile& TReplyFolder::TFile::operator=(TFile&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

bool TReplyFolder::TFile::Write(std::string_view bytes)
{
    if (!IsOpen())
        return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(AsDescriptor(handle_), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool TReplyFolder::TFile::Close()
{
    if (!IsOpen())
        return true;
    return ::close(AsDescriptor(std::exchange(handle_, kNoHandle))) == 0;
}

TReplyFolder::~TReplyFolder()
{
    Remove();
}

bool TReplyFolder::Make(const std::string& temporaryFolder)
{
    if (IsMade())
        return true;
    const std::optional<std::string> privateFolder = EnsureUserPrivateFolder(temporaryFolder);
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
    path_ = std::move(path);
    // Held, and so locked, until Remove.
    handle_ = folder.Release();
    return true;
}

TReplyFolder::TFile TReplyFolder::Create(const std::string& name)
{
    if (!IsMade() || !IsPlainFileName(name))
        return {};
    if (names_.count(name) != 0) {
        if (::unlinkat(AsDescriptor(handle_), name.c_str(), 0) != 0 && errno != ENOENT)
            return {};
        names_.erase(name);
    }
    TFileDescriptor file = OpenRegularFile(AsDescriptor(handle_), name, O_WRONLY | O_CREAT | O_EXCL);
    if (!file.IsOpen())
        return {};
    names_.insert(name);
    return TFile(file.Release());
}

bool TReplyFolder::Read(const std::string& name, const std::function<bool(std::string_view)>& take) const
{
    if (!IsMade() || names_.count(name) == 0)
        return false;
    const TFileDescriptor file = OpenRegularFile(AsDescriptor(handle_), name, O_RDONLY);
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

void TReplyFolder::RemoveFile(const std::string& name)
{
    if (IsMade())
        ::unlinkat(AsDescriptor(handle_), name.c_str(), 0);
    names_.erase(name);
}

void TReplyFolder::Remove()
{
    if (!IsMade())
        return;
    while (!names_.empty())
        RemoveFile(*names_.begin());
    // Removed while still locked, so no other run clears it away at the same time.
    ::rmdir(path_.c_str());
    ::close(AsDescriptor(std::exchange(handle_, kNoHandle)));
    path_.clear();
}
