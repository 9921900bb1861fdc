#pragma once

#include <string>

#include "core/posix_file.h"

// A rewritten copy of a file that takes the file's place only whole: it is written into a
// temporary file of this user's private folder, flushed to the disk, and then renamed onto
// the file in one step, so that a crash at any moment leaves the old content or the new.
// Whatever goes wrong, the original file keeps its content and no temporary file stays
// behind: the destructor removes what was not put in place.
class TFileReplacement {
public:
    // `temporary_path` lies in a folder that only this user may enter; Create() makes it so.
    explicit TFileReplacement(std::string temporary_path);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // Creates the private folder if needed and opens the temporary file, never through a link.
    bool Create();
    // Where the copy is written.
    TPosixFile& file() { return file_; }

    enum class TResult { Replaced, WriteFailed, ReplaceFailed };
    // Puts the complete copy in the place of `target_path` (of the file a link there points
    // to), with the target's permission bits. A target without write permission stays as it is.
    TResult ReplaceTarget(const std::string& target_path);

private:
    // When the temporary folder lies on another file system, a rename cannot reach the target:
    // the copy is first copied to a fresh file beside the target.
    TResult ReplaceFromBeside(const std::string& target, unsigned mode);

    std::string temporary_path_;
    std::string beside_path_;
    TPosixFile file_;
    bool temporary_exists_ = false;
};

// The fixed name of the temporary file, the same on every run, in this user's private folder
// under `temporary_folder`.
std::string TemporaryFilePath(const std::string& temporary_folder);
