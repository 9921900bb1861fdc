#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/file_layer.h"

class TRunFolder;

// The folder of one run's replies, on the platform's own file calls: made fresh for the run in
// the user's private temporary folder, so that nothing but this run can have put anything in
// it; each file in it created anew, never through a link, a regular file or nothing; every
// file the run made, and the folder, removed at the run's end. A run holds its folder while it
// lasts, and the next run to make one clears away the folders of runs that were killed before
// they could.
//
// What differs by platform is behind TRunFolder (run_folder.h). POSIX (posix/reply_folder.cpp):
// reply-XXXXXX in the private folder tavorine-<user>, held by a lock. Windows
// (win32/reply_folder.cpp): tavorine-reply-XXXXXX in the user's temporary folder, held by a
// handle that lets no one else remove or rename it.
//
// Names come from the network: the caller hands in only plain file names (no folder part, not
// "." or ".."), which stay inside the folder.
class TReplyFolder {
public:
    // A reply being written, closed when it goes.
    class TFile {
    public:
        TFile() = default;

        bool IsOpen() const { return file_ != nullptr; }
        // Writes all of `bytes`, or returns false.
        bool Write(std::string_view bytes) { return IsOpen() && file_->Write(bytes.data(), bytes.size()); }
        // Closes now; false when the system reports that the close failed (the data may be
        // lost).
        bool Close() { return !IsOpen() || std::exchange(file_, nullptr)->Close(); }

    private:
        friend class TReplyFolder;
        explicit TFile(std::unique_ptr<TOutputFile> file) : file_(std::move(file)) { }

        std::unique_ptr<TOutputFile> file_;
    };

    TReplyFolder();
    // Removes the folder, as Remove does.
    ~TReplyFolder();
    TReplyFolder(const TReplyFolder&) = delete;
    TReplyFolder& operator=(const TReplyFolder&) = delete;

    // Makes the run's folder inside the private folder of `temporaryFolder`, unless it is made
    // already.
    bool Make(const std::string& temporaryFolder);
    bool IsMade() const { return held_ != nullptr; }
    // The folder's path; empty before Make.
    const std::string& Path() const { return path_; }

    // Creates the plain file name `name` for writing. The folder holds one file at a time:
    // every earlier file of the run, of this name or another, is removed first. Nothing for a
    // name that is no file name on this platform, and for a name that anything else has taken.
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
    std::string path_;
    // The folder held open, while it is made.
    std::unique_ptr<TRunFolder> held_;
    // The files this run made in it, by name.
    std::set<std::string> names_;
};
