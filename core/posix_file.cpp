/*
 * Wraps the POSIX calls for writing private files, opening files to read and putting one file in
 * another's place. Both ways to open for writing share one helper, which opens first and then
 * checks the descriptor, so the file that was checked is the one written. A single object then
 * owns that descriptor, with -1 for none, and hands it on when moved. A rename is sure to be on
 * the disk only after its folder is flushed too.
 */
#include "core/posix_file.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenForWriting(const std::string& path, int extra_flags)
{
    int fd;
    do {
        // There is no O_TRUNC here, so a file that the checks below refuse keeps its content.
        // O_NONBLOCK makes a pipe without a reader fail at once instead of waiting for one.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extra_flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // Only a plain file of our own is written: not a device, not a pipe, not a file that other
    // names share.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TPosixFile::~TPosixFile()
{
    Close();
}

TPosixFile::TPosixFile(TPosixFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TPosixFile& TPosixFile::operator=(TPosixFile&& other) noexcept
{
    // A move onto itself would otherwise close the file and lose it.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void TPosixFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

TPosixFile TPosixFile::OpenNoFollow(const std::string& path)
{
    TPosixFile file(OpenForWriting(path, 0));
    // Emptied only once we know it is our own plain file, and that no other run of ours is
    // writing it: the name is the same for every run of this user.
    if (file.IsOpen() && (::flock(file.fd_, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(file.fd_, 0) != 0))
        file.Close();
    return file;
}

TPosixFile TPosixFile::CreateExclusive(const std::string& path)
{
    return TPosixFile(OpenForWriting(path, O_EXCL));
}

bool TPosixFile::Write(const char* data, std::size_t size)
{
    if (fd_ < 0)
        return false;
    while (size > 0) {
        // The system may take fewer bytes than asked: of 10 bytes with 4 written, the next round
        // sends the remaining 6.
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // With no progress and no error the loop could run for ever.
        if (written == 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool TPosixFile::SetPermissions(unsigned mode)
{
    return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0;
}

bool TPosixFile::Sync()
{
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

bool TPosixFile::SyncAndClose()
{
    if (fd_ < 0)
        return false;
    const bool synced = ::fsync(fd_) == 0;
    // Closed even when the flush failed, so that the descriptor is not leaked; the -1 after it
    // keeps the destructor from closing the number again.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
}

std::FILE* OpenForReadingNoWait(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    // Reads of a plain file never wait; the flag only kept the open itself from waiting.
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    // From here the stream owns the descriptor and fclose closes it; when fdopen fails it is still
    // ours to close.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr)
        ::close(fd);
    return file;
}

bool EnsurePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test below.
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string CurrentUserTag()
{
    return std::to_string(::geteuid());
}

bool ReadPermissions(const std::string& path, unsigned& mode)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    mode = info.st_mode & 07777;
    return true;
}

bool MayWrite(const std::string& path)
{
    unsigned mode = 0;
    if (!ReadPermissions(path, mode) || (mode & 0222) == 0)
        return false;
    return ::access(path.c_str(), W_OK) == 0;
}

TRenameResult RenameOver(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return TRenameResult::Done;
    // rename cannot cross file systems, and the caller learns of that case apart from other
    // failures.
    return errno == EXDEV ? TRenameResult::OtherFileSystem : TRenameResult::Failed;
}

bool SyncFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
