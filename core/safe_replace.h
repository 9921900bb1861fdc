#pragma once

#include <string>

#include "core/posix_file.h"

// A rewritten copy of a file that takes the file's place only whole: it is written into a
// temporary file of this user's private folder, flushed to the disk, and then renamed onto
// the file in one step, so that a crash at any moment leaves the old content or the new.
// Whatever goes wrong, the original file keeps its content and no temporary file stays
// behind: the destructor removes what was not put in place.
//
// Only the file that was read is replaced: its folder is held open from the start, and just
// before the rename its name must still lead to the same file, unchanged since it was opened.
class TFileReplacement {
public:
    // `temporary_folder` is the system's temporary folder; the copy goes into this user's
    // private folder inside it.
    explicit TFileReplacement(std::string temporary_folder);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // The file to replace: the one that `path` leads to (through a link, the file it points
    // to), which must be the file `read` that was opened for reading. Its folder is held from
    // now on; a copy that an earlier, killed run left beside the file is removed.
    bool SetTarget(const std::string& path, const TFileIdentity& read);
    // Opens the temporary file in the private folder (created if needed), never through a link
    // and never when it is the file being read.
    bool Create();
    // Where the copy is written.
    TPosixFile& file() { return file_; }

    enum class TResult { Replaced, WriteFailed, ReplaceFailed };
    // Puts the complete copy in the place of the target, with the target's owner, group,
    // permission bits and extended attributes. A target without write permission stays as it
    // is, and so does a target that is no longer the file that was read.
    TResult Replace();

private:
    // When the temporary folder lies on another file system, a rename cannot reach the target:
    // the copy is first copied to a file beside the target, under a name of its own.
    TResult ReplaceFromBeside(const TPosixFile& original);
    // Whether the target's name still leads to the file that was read, unchanged.
    bool TargetUnchanged() const;
    std::string BesideName() const;

    std::string temporary_folder_;
    std::string temporary_path_;
    TPosixFile file_;
    bool temporary_exists_ = false;

    TFolder target_folder_;
    std::string target_name_;
    TFileIdentity read_;
    // The copy beside the target, locked while it exists.
    TPosixFile beside_;
};
