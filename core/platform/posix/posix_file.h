#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/file_layer.h"

// The POSIX side of the file layer (file_layer.h), and the few file operations that the
// standard library cannot express: opening without following links, exclusive creation, locks,
// owners, permission bits and extended attributes, flushing to the disk, names looked up in a
// folder held open, and checking who owns a folder. Only the POSIX build has it.
//
// Linux rather than POSIX, where the code says so: the nanoseconds of st_mtim, the f*xattr
// calls, O_PATH folder handles, copy_file_range, sync_file_range, and flock locks (which BSD
// has too, but with other rules on network file systems).

struct TFileStatus {
    TFileIdentity identity;
    bool regular = false;
    unsigned long links = 0; // names the file has
    unsigned mode = 0;       // the permission bits
    unsigned owner = 0;
    unsigned group = 0;
};

class TFolder;

// An open file descriptor, closed when the object goes.
class TPosixFile final : public TOutputFile {
public:
    TPosixFile() = default;
    ~TPosixFile() override;
    TPosixFile(TPosixFile&& other) noexcept;
    TPosixFile& operator=(TPosixFile&& other) noexcept;
    TPosixFile(const TPosixFile&) = delete;
    TPosixFile& operator=(const TPosixFile&) = delete;

    // Opens `path` for writing, creating it with mode 0600 or emptying it. Refuses a link at
    // `path` and anything that is not a plain file. The file is locked for as long as it stays
    // open: a file that another open one holds is refused, and left as it is.
    static TPosixFile OpenNoFollow(const std::string& path);
    // Creates `name` in `folder` with mode 0600; fails when anything already has that name.
    static TPosixFile CreateIn(const TFolder& folder, const std::string& name);
    // The same, and locks it; fails too when the name no longer names this file once it is
    // locked.
    static TPosixFile CreateLockedIn(const TFolder& folder, const std::string& name);
    // Opens the plain file `name` of `folder` for reading: never through a link, never waiting
    // for a writer or a device, and nothing else than a plain file.
    static TPosixFile OpenToReadIn(const TFolder& folder, const std::string& name);
    // Opens the entry `name` of `folder` for reading its status and attributes: never through a
    // link, never waiting for a writer or a device.
    static TPosixFile OpenToInspect(const TFolder& folder, const std::string& name);

    bool IsOpen() const { return fd_ >= 0; }
    // Locks the file (flock) until it closes, or fails at once when another holds it.
    bool TryLock() const;
    // Writes all of `data`, or reports failure.
    bool Write(const char* data, std::size_t size) override;
    // Copies inside the kernel (copy_file_range, Linux's), so that the bytes never pass through
    // this process; through memory where the file systems refuse it.
    bool CopyFrom(std::FILE* source, unsigned long long offset, unsigned long long size) override;
    // Reads up to `size` bytes; the count, 0 at the end, -1 on failure.
    long long Read(char* data, std::size_t size);
    bool SetPermissions(unsigned mode);
    bool Status(TFileStatus& status) const;
    // Whether `name` in `folder` is this very file.
    bool IsNamed(const TFolder& folder, const std::string& name) const;
    // Gives this file the owner, group, extended attributes (ACL entries among them) and
    // permission bits of `original`, as far as this process may set them and the file system
    // can store them: a drive that holds none of them (FAT32, exFAT) is no failure.
    bool TakeAttributesOf(const TPosixFile& original);
    // Flushes the content to the disk; the file stays open.
    bool Sync();
    // Whether the file is as long as everything written to it since it was opened, as the file
    // system reports it: a drive that drops writes it said it took fails here. Only for a file
    // written from its start.
    bool HoldsAllWritten();
    // Flushes the content to the disk and closes; true only when both worked.
    bool SyncAndClose();
    bool Close() override;

private:
    friend class TFolder;
    explicit TPosixFile(int fd) : fd_(fd) { }
    // The file `fd`, or none that failed to open for `reason`.
    static TPosixFile Opened(int fd, std::string reason);
    // Notes the reason that errno gives for a failure; false, for the caller to return.
    bool Failed();
    // `count` more bytes were written: once enough of them wait in the page cache, the disk is
    // set to writing them now, so that it works while the rest is written (Linux's
    // sync_file_range). Only a start: Sync still waits for every byte, and is the check.
    void Written(unsigned long long count);

    int fd_ = -1;
    // How far the file was written, and up to where its writing to the disk was started.
    unsigned long long written_ = 0;
    unsigned long long writebackStarted_ = 0;
};

enum class TRenameResult { Done, OtherFileSystem, Failed };

// A folder held open: its entries are found in this very folder however the path to it changes
// meanwhile (a link on the way swapped, the folder moved or replaced).
class TFolder {
public:
    TFolder() = default;
    ~TFolder();
    TFolder(TFolder&& other) noexcept;
    TFolder& operator=(TFolder&& other) noexcept;
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    // Opens the folder at `path`, which itself must not be a link, for finding names in it.
    static TFolder Open(const std::string& path);
    // Opens the folder at `path`, or the entry `name` of this folder, which itself must not be
    // a link, for listing it and locking it too.
    static TFolder OpenToList(const std::string& path);
    TFolder OpenEntryToList(const std::string& name) const;

    bool IsOpen() const { return fd_ >= 0; }
    // The entry `name` itself, a link not followed.
    bool Status(const std::string& name, TFileStatus& status) const;
    // Whether this user may write the file `name`. A file without any write bit counts as
    // read-only even for a user whom the system would let write it anyway.
    bool MayWrite(const std::string& name) const;
    // Puts the entry `from` of this folder in the place of the entry `to` of `to_folder`, in one
    // step.
    TRenameResult RenameTo(const std::string& from, const TFolder& to_folder, const std::string& to) const;
    // Removes the entry `name` when it is a copy left by a run that ended without cleaning up:
    // a plain file without other names, of this user, that no running run holds locked.
    // Anything else stays: in a shared folder another user's file is theirs.
    void RemoveLeftover(const std::string& name) const;
    // Removes the entry `name` when it still is the file `file`.
    void RemoveIfNames(const std::string& name, const TPosixFile& file) const;
    // Flushes the folder's entries (a rename into it) to the disk.
    bool Sync() const;

    // The names in the folder, without "." and ".."; the folder must be open to list, or open
    // for finding names in a folder this user may read.
    std::vector<std::string> Names() const;
    // Locks the folder (flock) until it closes, or fails at once when another holds it.
    bool Lock() const;
    // Removes the entry `name`: a file, or an empty folder. True when it is gone or was never
    // there.
    bool RemoveFile(const std::string& name) const;
    bool RemoveFolder(const std::string& name) const;

private:
    friend class TPosixFile;
    explicit TFolder(int fd) : fd_(fd) { }
    void Close();

    int fd_ = -1;
};

// Makes sure `path` is a folder of this user that only this user may enter: created with mode
// 0700 when missing, refused when it is a link, not a folder, or belongs to someone else; a
// wider mode is narrowed to 0700.
bool EnsurePrivateFolder(const std::string& path);

// Creates a new folder of mode 0700 named `prefix` followed by six random characters; its path,
// or nothing.
std::optional<std::string> CreateUniquePrivateFolder(const std::string& prefix);

// A short text naming the user this process runs as, for per-user file names.
std::string CurrentUserTag();
