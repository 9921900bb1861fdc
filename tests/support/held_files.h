#pragma once

#include <filesystem>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

// The temporary copy tav1.TMP of this user, held as another run writing it holds it: locked on
// POSIX, open without sharing on Windows.
class THeldTemporaryCopy {
public:
    explicit THeldTemporaryCopy(const std::filesystem::path& temporary_folder)
    {
        const std::filesystem::path folder = PrivateFolderUnder(temporary_folder);
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        path_ = folder / "tav1.TMP";
        WriteBytes(path_.string(), "the other run's copy");
#ifdef _WIN32
        handle_ = CreateFileW(path_.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
#endif
    }
    ~THeldTemporaryCopy()
    {
        Release();
    }
    // The other run has let go of its copy.
    void Release()
    {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
#endif
    }
    THeldTemporaryCopy(const THeldTemporaryCopy&) = delete;
    THeldTemporaryCopy& operator=(const THeldTemporaryCopy&) = delete;

#ifdef _WIN32
    bool IsHeld() const
    {
        return handle_ != INVALID_HANDLE_VALUE;
    }
#else
    bool IsHeld() const
    {
        return fd_ >= 0;
    }
#endif
    const std::filesystem::path& path() const
    {
        return path_;
    }

private:
    std::filesystem::path path_;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

// Whether this process still holds `path` open, as a run that has let go of a file must not:
// on Windows no one else could replace or remove it meanwhile, and on POSIX its lock would
// stay. On Windows, whether the file opens with no sharing at all; on Linux, whether one of
// the process's descriptors is that file.
inline bool IsHeldOpenHere(const std::filesystem::path& path)
{
#ifdef _WIN32
    const HANDLE handle
        = CreateFileW(path.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return false;
#else
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted)
            return true;
    }
    return false;
#endif
}
