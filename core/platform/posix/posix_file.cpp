#include "core/platform/posix/posix_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

TFileIdentity IdentityOf(const struct stat& info)
{
    TFileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    // st_mtim with its nanoseconds: Linux (and POSIX.1-2008); macOS names it st_mtimespec.
    identity.modified_seconds = info.st_mtim.tv_sec;
    identity.modified_nanoseconds = info.st_mtim.tv_nsec;
    return identity;
}

TFileStatus StatusOf(const struct stat& info)
{
    TFileStatus status;
    status.identity = IdentityOf(info);
    status.regular = S_ISREG(info.st_mode);
    status.links = info.st_nlink;
    status.mode = info.st_mode & 07777;
    status.owner = info.st_uid;
    status.group = info.st_gid;
    return status;
}

int OpenRetrying(int folder, const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::openat(folder, path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens `path` (relative to `folder`) for writing. Only a plain file of this user's is written:
// not a device, not a pipe, not a file that other names share. `reason` says why when it fails.
int OpenForWriting(int folder, const std::string& path, int extra_flags, std::string& reason)
{
    const int fd = OpenRetrying(
        folder, path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extra_flags, 0600);
    if (fd < 0) {
        reason = LastSystemReason();
        return -1;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        reason = LastSystemReason();
    else if (!S_ISREG(info.st_mode) || info.st_nlink != 1)
        reason = ReasonFor(TFileRefusal::NotAPlainFile);
    else if (info.st_uid != ::geteuid())
        reason = ReasonFor(TFileRefusal::NotYours);
    else
        return fd;
    ::close(fd);
    return -1;
}

// What a drive that stores no permission bits, owners or attributes answers when they are set
// (fusefat: ENOSYS; the kernel's FAT: EPERM; ENOTSUP, EOPNOTSUPP for attributes), and what a
// process that may not give a file away gets: the file goes on without them.
bool CannotBeKept(int error)
{
    return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

// Security labels belong to the system: its policy labels a new file itself, and setting one
// takes rights that users rarely have.
bool IsCarried(const std::string& name)
{
    return name.rfind("security.", 0) != 0;
}

// Extended attributes are Linux's: the f*xattr calls, their "security." and "system." name
// spaces, ENODATA for a missing one. macOS has the same names with other arguments.

// The names of the extended attributes of `fd`; none on a file system that keeps none.
bool ListAttributes(int fd, std::vector<std::string>& names)
{
    names.clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return CannotBeKept(errno);
        if (size == 0)
            return true;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE)
            continue; // more names came meanwhile
        if (got < 0)
            return CannotBeKept(errno);
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            std::string name(buffer.data() + at, ::strnlen(buffer.data() + at, static_cast<std::size_t>(got) - at));
            at += name.size() + 1;
            if (!name.empty())
                names.push_back(std::move(name));
        }
        return true;
    }
}

enum class TReadAttribute { Read, Gone, Failed };

TReadAttribute ReadAttribute(int fd, const std::string& name, std::vector<char>& value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENODATA || CannotBeKept(errno) ? TReadAttribute::Gone : TReadAttribute::Failed;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue; // it grew meanwhile
        if (got < 0)
            return errno == ENODATA || CannotBeKept(errno) ? TReadAttribute::Gone : TReadAttribute::Failed;
        value.resize(static_cast<std::size_t>(got));
        return TReadAttribute::Read;
    }
}

// Makes the extended attributes of `to` those of `from`. An ACL is one of them
// (system.posix_acl_access), so this keeps the ACL entries too.
bool CopyAttributes(int from, int to)
{
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!ListAttributes(from, wanted) || !ListAttributes(to, present))
        return false;
    // A copy may hold attributes of its own (a copy left by a killed run, a default ACL of its
    // folder); those that the file lacks go.
    for (const std::string& name : present) {
        if (!IsCarried(name) || std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA && !CannotBeKept(errno))
            return false;
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
        if (!IsCarried(name))
            continue;
        const TReadAttribute read = ReadAttribute(from, name, value);
        if (read == TReadAttribute::Failed)
            return false;
        if (read == TReadAttribute::Gone)
            continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0 && !CannotBeKept(errno))
            return false;
    }
    return true;
}

} // namespace

std::string LastSystemReason()
{
    // The generic category's words are strerror's.
    return std::generic_category().message(errno);
}

bool IdentifyOpenFile(std::FILE* file, TFileIdentity& identity)
{
    struct stat info { };
    if (file == nullptr || ::fstat(::fileno(file), &info) != 0)
        return false;
    identity = IdentityOf(info);
    return true;
}

TPosixFile::~TPosixFile()
{
    Close();
}

TPosixFile::TPosixFile(TPosixFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      written_(std::exchange(other.written_, 0)),
      writebackStarted_(std::exchange(other.writebackStarted_, 0))
{
    failureReason_ = std::move(other.failureReason_);
}

TPosixFile& TPosixFile::operator=(TPosixFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        written_ = std::exchange(other.written_, 0);
        writebackStarted_ = std::exchange(other.writebackStarted_, 0);
        failureReason_ = std::move(other.failureReason_);
    }
    return *this;
}

void TPosixFile::Written(unsigned long long count)
{
    // Large enough that the calls cost nothing, small enough that the disk starts early: a
    // rewrite of a large file then ends with little left for its flush to wait for, where a copy
    // that flushes only at its end waits for all of it.
    constexpr unsigned long long kWritebackStep = 8ULL << 20;
    written_ += count;
    if (written_ - writebackStarted_ < kWritebackStep)
        return;
    // Linux's. A failure here is no failure of the file: it only leaves the writing to the
    // flush, whose result is checked.
    ::sync_file_range(fd_, static_cast<off_t>(writebackStarted_), static_cast<off_t>(written_ - writebackStarted_),
        SYNC_FILE_RANGE_WRITE);
    writebackStarted_ = written_;
}

TPosixFile TPosixFile::Opened(int fd, std::string reason)
{
    TPosixFile file(fd);
    if (fd < 0)
        file.failureReason_ = std::move(reason);
    return file;
}

bool TPosixFile::Failed()
{
    failureReason_ = LastSystemReason();
    return false;
}

bool TPosixFile::Close()
{
    if (fd_ < 0)
        return true;
    return ::close(std::exchange(fd_, -1)) == 0;
}

TPosixFile TPosixFile::OpenNoFollow(const std::string& path)
{
    std::string reason;
    TPosixFile file(OpenForWriting(AT_FDCWD, path, 0, reason));
    // Emptied only once we know it is our own plain file, and that no other run of ours is
    // writing it: the name is the same for every run of this user.
    if (file.IsOpen() && (::flock(file.fd_, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(file.fd_, 0) != 0))
        file.Close();
    return file;
}

bool TPosixFile::TryLock() const
{
    int locked;
    do {
        locked = fd_ < 0 ? -1 : ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

TPosixFile TPosixFile::CreateIn(const TFolder& folder, const std::string& name)
{
    std::string reason;
    const int fd = OpenForWriting(folder.fd_, name, O_EXCL, reason);
    return Opened(fd, reason);
}

TPosixFile TPosixFile::CreateLockedIn(const TFolder& folder, const std::string& name)
{
    TPosixFile file = CreateIn(folder, name);
    // Until it is locked, another run could take the new file for a leftover and remove it, and
    // even make one of its own under the name.
    if (file.IsOpen() && (::flock(file.fd_, LOCK_EX | LOCK_NB) != 0 || !file.IsNamed(folder, name))) {
        file.Close();
        return Opened(-1, std::string(ReasonFor(TFileRefusal::InUse)));
    }
    return file;
}

TPosixFile TPosixFile::OpenToInspect(const TFolder& folder, const std::string& name)
{
    return TPosixFile(OpenRetrying(folder.fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

TPosixFile TPosixFile::OpenToReadIn(const TFolder& folder, const std::string& name)
{
    TPosixFile file = OpenToInspect(folder, name);
    TFileStatus status;
    if (!file.Status(status) || !status.regular)
        file.Close();
    return file;
}

long long TPosixFile::Read(char* data, std::size_t size)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        const ssize_t got = ::read(fd_, data, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool TPosixFile::Write(const char* data, std::size_t size)
{
    if (fd_ < 0)
        return false;
    // Linux writes at most about 2 GiB at once; in pieces below that, a short count is never
    // the system's own limit.
    constexpr std::size_t kLargestWrite = std::size_t{1} << 30;
    while (size > 0) {
        const std::size_t piece = std::min(size, kLargestWrite);
        const ssize_t written = ::write(fd_, data, piece);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Failed();
        }
        if (written > 0)
            Written(static_cast<unsigned long long>(written));
        // A plain file takes a whole write unless its disk is full or its size limit reached.
        // The write of the rest tells the limit (EFBIG, or its signal); anything else is the
        // full disk, whatever the drive says: a nearly full FAT drive (fusefat) answers EPERM,
        // or "takes" the rest without storing it.
        if (static_cast<std::size_t>(written) < piece) {
            const std::size_t rest = piece - static_cast<std::size_t>(written);
            ssize_t again;
            do {
                again = ::write(fd_, data + written, rest);
            } while (again < 0 && errno == EINTR);
            if (again > 0)
                Written(static_cast<unsigned long long>(again));
            if (again >= 0 || errno != EFBIG)
                errno = ENOSPC;
            return Failed();
        }
        data += written;
        size -= piece;
    }
    return true;
}

bool TPosixFile::CopyFrom(std::FILE* source, unsigned long long offset, unsigned long long size)
{
    if (fd_ < 0 || source == nullptr)
        return false;
    const int from = ::fileno(source);
    while (size > 0) {
        // copy_file_range is Linux's (glibc 2.27). The output's own position moves with it, as
        // with write(); the source's is given, so its stream is left alone.
        auto at = static_cast<off_t>(offset);
        // In steps, so that the disk is set writing between them (Written).
        const std::size_t chunk = static_cast<std::size_t>(std::min<unsigned long long>(size, std::size_t{8} << 20));
        const ssize_t copied = ::copy_file_range(from, &at, fd_, nullptr, chunk, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0) {
            // Another file system (before Linux 5.19 across them; FUSE, some network file
            // systems), or a kernel without the call: the same bytes through memory.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF)
                return TOutputFile::CopyFrom(source, offset, size);
            return false;
        }
        if (copied == 0)
            return false; // the source ended sooner than it did when it was read
        offset += static_cast<unsigned long long>(copied);
        size -= static_cast<unsigned long long>(copied);
        Written(static_cast<unsigned long long>(copied));
    }
    return true;
}

bool TPosixFile::SetPermissions(unsigned mode)
{
    return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0;
}

bool TPosixFile::Status(TFileStatus& status) const
{
    struct stat info { };
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return false;
    status = StatusOf(info);
    return true;
}

bool TPosixFile::IsNamed(const TFolder& folder, const std::string& name) const
{
    TFileStatus own;
    TFileStatus named;
    return Status(own) && folder.Status(name, named) && own.identity.SameFile(named.identity);
}

bool TPosixFile::TakeAttributesOf(const TPosixFile& original)
{
    struct stat info { };
    if (fd_ < 0 || original.fd_ < 0 || ::fstat(original.fd_, &info) != 0)
        return Failed();
    try {
        // Owner and group first: a change of owner clears the set-ID bits and some attributes,
        // which come after it.
        if (::fchown(fd_, info.st_uid, info.st_gid) != 0) {
            if (!CannotBeKept(errno))
                return Failed();
            // A user who may not give the file away may still give it its group.
            if (::fchown(fd_, static_cast<uid_t>(-1), info.st_gid) != 0 && !CannotBeKept(errno))
                return Failed();
        }
        if (!CopyAttributes(original.fd_, fd_))
            return Failed();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return Failed();
    }
    // The bits last: setting an ACL sets the group bits from its mask, and these are the file's.
    return ::fchmod(fd_, info.st_mode & 07777) == 0 || CannotBeKept(errno) || Failed();
}

bool TPosixFile::Sync()
{
    return (fd_ >= 0 && ::fsync(fd_) == 0) || Failed();
}

bool TPosixFile::HoldsAllWritten()
{
    struct stat info { };
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return Failed();
    if (static_cast<unsigned long long>(info.st_size) == written_)
        return true;
    // The file system lost bytes that every call said it had taken: a full disk that would not
    // say so.
    errno = ENOSPC;
    return Failed();
}

bool TPosixFile::SyncAndClose()
{
    if (fd_ < 0)
        return false;
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
}

TFolder::~TFolder()
{
    Close();
}

TFolder::TFolder(TFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1))
{
}

TFolder& TFolder::operator=(TFolder&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void TFolder::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

TFolder TFolder::Open(const std::string& path)
{
    // A handle for finding names only (O_PATH, Linux's): it needs no read permission on the
    // folder.
    return TFolder(OpenRetrying(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

TFolder TFolder::OpenToList(const std::string& path)
{
    return TFolder(OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

TFolder TFolder::OpenEntryToList(const std::string& name) const
{
    if (fd_ < 0)
        return {};
    return TFolder(OpenRetrying(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool TFolder::Status(const std::string& name, TFileStatus& status) const
{
    struct stat info { };
    if (fd_ < 0 || ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    status = StatusOf(info);
    return true;
}

bool TFolder::MayWrite(const std::string& name) const
{
    TFileStatus status;
    if (!Status(name, status) || (status.mode & 0222) == 0)
        return false;
    return ::faccessat(fd_, name.c_str(), W_OK, AT_EACCESS) == 0;
}

TRenameResult TFolder::RenameTo(const std::string& from, const TFolder& to_folder, const std::string& to) const
{
    if (fd_ >= 0 && to_folder.fd_ >= 0 && ::renameat(fd_, from.c_str(), to_folder.fd_, to.c_str()) == 0)
        return TRenameResult::Done;
    return errno == EXDEV ? TRenameResult::OtherFileSystem : TRenameResult::Failed;
}

void TFolder::RemoveLeftover(const std::string& name) const
{
    const TPosixFile file = TPosixFile::OpenToInspect(*this, name);
    TFileStatus status;
    if (!file.Status(status) || !status.regular || status.links != 1 || status.owner != ::geteuid())
        return;
    // A run that is still writing its copy holds the lock; one that was killed holds nothing.
    if (::flock(file.fd_, LOCK_EX | LOCK_NB) == 0)
        RemoveIfNames(name, file);
}

void TFolder::RemoveIfNames(const std::string& name, const TPosixFile& file) const
{
    if (file.IsNamed(*this, name))
        ::unlinkat(fd_, name.c_str(), 0);
}

bool TFolder::Sync() const
{
    const int fd = OpenRetrying(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::vector<std::string> TFolder::Names() const
{
    std::vector<std::string> names;
    // The listing takes a descriptor of its own, so that this folder stays open as it is; one
    // opened anew through "." serves a folder held only for finding names (O_PATH).
    const int fd = fd_ < 0 ? -1 : OpenRetrying(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

bool TFolder::Lock() const
{
    // flock: a lock of the open folder, gone with its last descriptor (Linux and the BSDs).
    int locked;
    do {
        locked = fd_ < 0 ? -1 : ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

bool TFolder::RemoveFile(const std::string& name) const
{
    return fd_ >= 0 && (::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT);
}

bool TFolder::RemoveFolder(const std::string& name) const
{
    return fd_ >= 0 && (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

long long ReadFileAt(std::FILE* file, unsigned long long offset, char* data, std::size_t size)
{
    if (file == nullptr)
        return -1;
    for (;;) {
        const ssize_t got = ::pread(::fileno(file), data, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

std::FILE* OpenForReadingNoWait(const std::string& path, std::string* reason)
{
    std::string why;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (reason != nullptr)
            *reason = LastSystemReason();
        return nullptr;
    }
    struct stat info { };
    const int flags = ::fcntl(fd, F_GETFL);
    // Reads of a plain file never wait; the flag only kept the open itself from waiting.
    if (::fstat(fd, &info) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        why = LastSystemReason();
    else if (!(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        why = ReasonFor(TFileRefusal::NotAPlainFile);
    std::FILE* file = why.empty() ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        if (why.empty())
            why = LastSystemReason();
        ::close(fd);
        if (reason != nullptr)
            *reason = why;
    }
    return file;
}

bool EnsurePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

std::optional<std::string> CreateUniquePrivateFolder(const std::string& prefix)
{
    std::string pattern = prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return pattern;
}

std::string CurrentUserTag()
{
    return std::to_string(::geteuid());
}
