#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

// The folder of one run's replies, on the platform's own file calls: made fresh for the run in
// the user's private temporary folder, so that nothing but this run can have put anything in
// it; each file in it created anew, never through a link, a regular file or nothing; every
// file the run made, and the folder, removed at the run's end. A run holds its folder while it
// lasts, and the next run to make one clears away the folders of runs that were killed before
// they could.
//
// POSIX (reply_folder_posix.cpp): reply-XXXXXX in the private folder tavorine-<user>, held by
// a lock. Windows (reply_folder_win32.cpp): tavorine-reply-XXXXXX in the user's temporary
// folder, held by a handle that lets no one else remove or rename it.
class TReplyFolder {
public:
    // A reply being written, closed when it goes.
    class TFile {
    public:
        TFile() = default;
        ~TFile();
        TFile(TFile&& other) noexcept;
        TFile& operator=(TFile&& other) noexcept;
        TFile(const TFile&) = delete;
        TFile& operator=(const TFile&) = delete;

        bool IsOpen() const { return handle_ != kNoHandle; }
        // Writes all of `bytes`, or returns false.
        bool Write(std::string_view bytes);
        // Closes now; false when the system reports that the close failed (the data may be
        // lost).
        bool Close();

    private:
        friend class TReplyFolder;
        explicit TFile(std::intptr_t handle) : handle_(handle) { }

        // A file descriptor (POSIX) or a HANDLE (Windows); both platforms call none -1.
        static constexpr std::intptr_t kNoHandle = -1;
        std::intptr_t handle_ = kNoHandle;
    };

    TReplyFolder() = default;
    // Removes the folder, as Remove does.
    ~TReplyFolder();
    TReplyFolder(const TReplyFolder&) = delete;
    TReplyFolder& operator=(const TReplyFolder&) = delete;

    // Makes the run's folder inside the private folder of `temporaryFolder`, unless it is made
    // already.
    bool Make(const std::string& temporaryFolder);
    bool IsMade() const { return handle_ != kNoHandle; }
    // The folder's path; empty before Make.
    const std::string& Path() const { return path_; }

    // Creates the file `name` for writing; this run's earlier file of that name is replaced.
    // Nothing for a name that is no plain file name on this platform, and for a name that
    // anything else has taken.
    TFile Create(const std::string& name);
    // Hands the content of this run's file `name` to `take`, piece by piece from its start,
    // until `take` returns false or the file ends. False when the run made no such file, or it
    // cannot be read.
    bool Read(const std::string& name, const std::function<bool(std::string_view)>& take) const;
    // Removes this run's file `name`.
    void RemoveFile(const std::string& name);
    // Removes every file of the run and the folder; the next Make makes a new one.
    void Remove();

private:
    static constexpr std::intptr_t kNoHandle = -1;

    std::string path_;
    // The folder held open: a file descriptor (POSIX) or a HANDLE (Windows).
    std::intptr_t handle_ = kNoHandle;
    // The files this run made in it, by name.
    std::set<std::string> names_;
};
