#pragma once

#include <memory>
#include <string>
#include <utility>

#include "core/platform/file_layer.h"

// A rewritten copy of a file that takes the file's place only whole: it is written into a
// temporary file of this user's private temporary folder, flushed to the disk, and then put in
// the file's place in one step, so that a crash at any moment leaves the old content or the
// new. Whatever goes wrong, the original file keeps its content and no temporary file stays
// behind: the destructor removes what was not put in place.
//
// Only the file that was read is replaced: just before the replace its name must still lead to
// the same file, unchanged since it was opened. A file that may not be written (no write
// permission, the read-only attribute) stays as it is.
//
// The steps are written once (replacement_policy.h) over the calls of each platform, which keep
// what the file had beside its content: the owner, group, permission bits and extended
// attributes on POSIX (posix/file_replacement.cpp); the attributes, the time of creation and
// the access rights on Windows (win32/file_replacement.cpp).
class TFileReplacement {
public:
    // `temporary_folder` is the system's temporary folder; the copy goes into this user's
    // private folder inside it (EnsureUserPrivateFolder). `wait` takes the turns of a wait for
    // another run (Create).
    explicit TFileReplacement(std::string temporary_folder, TWaitTurn wait = SleepThrough);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // The file to replace: the one that `path` leads to (through a link, the file it points
    // to), which must be the file `read` that was opened for reading. A copy that an earlier,
    // killed run left beside the file is removed.
    bool SetTarget(const std::string& path, const TFileIdentity& read);
    enum class TCreated { Created, Failed, Cancelled };
    // Opens the temporary file in the private folder (created if needed), never through a link
    // and never when it is the file being read. While another run of this user writes its
    // copy under the same name, this waits for it, up to kTemporaryCopyWait, a turn of `wait`
    // at a time; Cancelled when a turn ended the wait.
    TCreated Create();
    // Where the copy is written.
    TOutputFile& file();

    enum class TResult { Replaced, WriteFailed, ReplaceFailed };
    // Puts the complete copy in the place of the target, with what the target had beside its
    // content. When the temporary folder lies on another volume than the target, no rename
    // reaches it: the copy is then first copied to a file beside the target, under a name of
    // its own, which takes the target's place instead. Just before the replace the target must
    // still be the file that was read, with the permission bits and owner it had when the
    // replace began, and writable.
    TResult Replace();

    // Why the last step that failed did: the file it failed on (the GPX file, the copy, the
    // private folder) and the reason, taken where it failed.
    TFileError Error();

    // The steps above, as replacement_policy.h takes them over one platform's calls:
    // posix/file_replacement.cpp or win32/file_replacement.cpp makes one.
    class TImpl {
    public:
        using TResult = TFileReplacement::TResult;

        using TCreated = TFileReplacement::TCreated;

        static std::unique_ptr<TImpl> Make(std::string temporary_folder, TWaitTurn wait);
        virtual ~TImpl() = default;

        virtual bool SetTarget(const std::string& path, const TFileIdentity& read) = 0;
        virtual TCreated Create() = 0;
        virtual TOutputFile& file() = 0;
        virtual TResult Replace() = 0;
        // Where the copy is written; empty before Create.
        virtual std::string CopyPath() const = 0;

        const TFileError& Error() const { return error_; }

    protected:
        // Notes why a step failed, and gives back `result` for the step to return.
        template <typename T> T Fail(T result, std::string path, std::string reason)
        {
            error_ = {std::move(path), std::move(reason)};
            return result;
        }

    private:
        TFileError error_;
    };

private:
    std::unique_ptr<TImpl> impl_;
};
