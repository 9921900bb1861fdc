#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/file_error.h"

// What the ratings job needs of the platform's files, the same on every platform: which file
// is open, opening a file for reading without ever waiting, the file a copy is written to and
// the temporary folder. Paths are UTF-8 on every platform.
//
// Exactly one implementation is built: the POSIX one in posix/ (Linux where it says so) or the
// Windows one in win32/. The replace of a file is in file_replacement.h, the folder of a run's
// replies in reply_folder.h.

// What tells one version of a file from another: the file itself (where it lives and its
// number there), and its size and time of last modification, which every write moves.
struct TFileIdentity {
    unsigned long long device = 0; // the device (POSIX), the volume's serial number (Windows)
    unsigned long long inode = 0;  // the inode (POSIX), the file index (Windows)
    long long size = 0;
    long long modified_seconds = 0;
    long long modified_nanoseconds = 0;

    bool SameFile(const TFileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file that `file` has open.
bool IdentifyOpenFile(std::FILE* file, TFileIdentity& identity);

// Reads up to `size` bytes of `file` from `offset` on, whatever the stream's position: the count,
// 0 at the end, -1 on failure. The rewrite reads the few lines it edits this way, between the
// runs that it copies whole. On Windows the stream's position moves with it, so a stream read
// this way is not read as a stream again.
long long ReadFileAt(std::FILE* file, unsigned long long offset, char* data, std::size_t size);

// Opens `path` for reading as a binary stream without ever waiting: a plain file opens, and so
// does a folder (whose first read then fails), but a pipe, socket or device is refused, since
// opening a pipe waits for a writer and a device such as /dev/zero or NUL never ends. Other
// programs may go on reading, writing, renaming or removing the file meanwhile, as they could
// without us. Null when it cannot, and then `reason`, when given, says why.
std::FILE* OpenForReadingNoWait(const std::string& path, std::string* reason = nullptr);

// A C stream that is ours to close: closed when it goes, on every way out. What the close says
// is not asked, since such a stream is only read; a file written keeps its close in its own
// TOutputFile::Close, where a failure counts.
struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TOwnedFile = std::unique_ptr<std::FILE, TFileCloser>;

// The temporary copy has the same name in every run of a user: a run whose copy another run
// holds waits this long for that run to put its copy in place, before it gives up.
inline constexpr std::chrono::seconds kTemporaryCopyWait{30};
// How long such a wait lets pass between two looks.
inline constexpr std::chrono::milliseconds kWaitLookInterval{50};

// What a wait for another run does between two looks: lets `pause` pass and says whether to go
// on waiting. A window runs its events meanwhile, so that it repaints and its Cancel is heard;
// false ends the wait, as the user's Cancel or Ctrl-C does.
using TWaitTurn = std::function<bool(std::chrono::milliseconds pause)>;
// The turn of a program without events: it sleeps, and always goes on.
bool SleepThrough(std::chrono::milliseconds pause);

// A file being written, the copy of a file that is to take its place.
class TOutputFile {
public:
    virtual ~TOutputFile() = default;

    // Writes all of `data`, or reports failure.
    virtual bool Write(const char* data, std::size_t size) = 0;
    // Appends the `size` bytes of `source` from `offset` on, as Write would: false on a failure,
    // and when `source` ends sooner. This one passes them through memory in large blocks; a
    // platform's own file copies inside the system where the system can (output_file.cpp,
    // posix/posix_file.cpp).
    virtual bool CopyFrom(std::FILE* source, unsigned long long offset, unsigned long long size);
    // Closes now; false when the system reports that the close failed (the data may be lost).
    virtual bool Close() = 0;

    // Why the last failure of this file (its opening, a write, a flush) happened, in the
    // system's words; empty while nothing failed.
    const std::string& FailureReason() const { return failureReason_; }

protected:
    std::string failureReason_;
};

// The std::filesystem form of a UTF-8 path, and back. On Windows the narrow form of a
// std::filesystem path is in the system's code page, which holds few of the world's scripts.
inline std::filesystem::path PathFromUtf8(const std::string& utf8)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(utf8);
#endif
}

inline std::string Utf8FromPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.string();
#endif
}

// The system's temporary folder for this user: on POSIX TMPDIR when it names one, else /tmp
// (an empty or unset TMPDIR included); on Windows what GetTempPath gives when it names a folder,
// else the user's own Temp folder under the local application data, made when missing.
std::string SystemTemporaryFolder();

// The folder where Tavorine keeps its working files (the temporary copy of a GPX file, the
// replies of the rating service) inside `temporary_folder`, created when missing, and which no
// other user may enter. On POSIX, where the temporary folder is everyone's, a folder of this
// user's own named tavorine-<user>; when someone else has taken that name (another user's
// folder, a link, a file), a folder of this user named tavorine-<user>-XXXXXX serves instead,
// the same one for every later run. On Windows the temporary folder is the user's own already,
// and serves itself. Nothing when no such folder can be had, and then `error`, when given,
// says which folder failed and why.
std::optional<std::string> EnsureUserPrivateFolder(const std::string& temporary_folder, TFileError* error = nullptr);
