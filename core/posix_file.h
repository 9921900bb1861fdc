#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The few file operations that the standard library cannot express: opening without following
// links, exclusive creation, permission bits, flushing to the disk, and checking who owns a
// folder. This is the one file of core/ that talks to the platform directly.

// An open file descriptor for writing, closed when the object goes.
class TPosixFile {
public:
    TPosixFile() = default;
    ~TPosixFile();
    TPosixFile(TPosixFile&& other) noexcept;
    TPosixFile& operator=(TPosixFile&& other) noexcept;
    TPosixFile(const TPosixFile&) = delete;
    TPosixFile& operator=(const TPosixFile&) = delete;

    // Opens `path` for writing, creating it with mode 0600 or emptying it. Refuses a link at
    // `path` and anything that is not a plain file. The file is locked for as long as it stays
    // open: a file that another open one holds is refused, and left as it is.
    static TPosixFile OpenNoFollow(const std::string& path);
    // Creates `path` with mode 0600; fails when anything already has that name.
    static TPosixFile CreateExclusive(const std::string& path);

    bool IsOpen() const { return fd_ >= 0; }
    // Writes all of `data`, or reports failure.
    bool Write(const char* data, std::size_t size);
    bool SetPermissions(unsigned mode);
    // Flushes the content to the disk; the file stays open.
    bool Sync();
    // Flushes the content to the disk and closes; true only when both worked.
    bool SyncAndClose();

private:
    explicit TPosixFile(int fd) : fd_(fd) {}
    void Close();

    int fd_ = -1;
};

// Opens `path` for reading as a stream without ever waiting: a plain file opens, and so does a
// folder (whose first read then fails), but a pipe, socket or device is refused, since opening
// a pipe waits for a writer and a device such as /dev/zero never ends. Null when it cannot.
std::FILE* OpenForReadingNoWait(const std::string& path);

// Makes sure `path` is a folder of this user that only this user may enter: created with mode
// 0700 when missing, refused when it is a link, not a folder, or belongs to someone else; a
// wider mode is narrowed to 0700.
bool EnsurePrivateFolder(const std::string& path);

// A short text naming the user this process runs as, for per-user file names.
std::string CurrentUserTag();

// The permission bits of the file at `path` (following links).
bool ReadPermissions(const std::string& path, unsigned& mode);

// Whether this user may write the file at `path`. A file without any write bit counts as
// read-only even for a user whom the system would let write it anyway.
bool MayWrite(const std::string& path);

enum class TRenameResult { Done, OtherFileSystem, Failed };
// Puts `from` in the place of `to` in one step.
TRenameResult RenameOver(const std::string& from, const std::string& to);

// Flushes the folder's entries (a rename into it) to the disk.
bool SyncFolder(const std::string& path);
