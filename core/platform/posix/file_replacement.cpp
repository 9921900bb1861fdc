#include "core/platform/file_replacement.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "core/platform/beside_copy.h"
#include "core/platform/posix/posix_file.h"

namespace fs = std::filesystem;

namespace {

// The name the program has always used: the first three letters of its name, the number 1
// and the extension TMP.
constexpr const char* kTemporaryFileName = "tav1.TMP";
// Names with a random end that another run took meanwhile are tried again, up to this often.
constexpr int kBesideAttempts = 100;

void RemoveQuietly(const std::string& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Copies the bytes of the file at `from` to `to`; false on any read or write failure.
bool CopyContent(const std::string& from, TPosixFile& to)
{
    constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
    if (block == nullptr)
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> source(std::fopen(from.c_str(), "rb"), &std::fclose);
    if (source == nullptr)
        return false;
    for (;;) {
        const std::size_t got = std::fread(block.get(), 1, kBlockSize, source.get());
        if (got > 0 && !to.Write(block.get(), got))
            return false;
        if (got < kBlockSize)
            return std::feof(source.get()) != 0 && std::ferror(source.get()) == 0;
    }
}

} // namespace

// The target's folder is held open from SetTarget on: the target's name is looked up in that
// very folder however the path to it changes meanwhile.
class TPosixReplacement final : public TFileReplacement::TImpl {
public:
    TPosixReplacement(std::string temporary_folder, TWaitTurn wait)
        : temporaryFolder_(std::move(temporary_folder)), wait_(std::move(wait))
    {
    }
    ~TPosixReplacement() override;
    TPosixReplacement(const TPosixReplacement&) = delete;
    TPosixReplacement& operator=(const TPosixReplacement&) = delete;

    bool SetTarget(const std::string& path, const TFileIdentity& read) override;
    TCreated Create() override;
    TPosixFile& file() override { return file_; }
    TResult Replace() override;
    std::string CopyPath() const override { return temporaryPath_; }

private:
    // When the temporary folder lies on another file system, a rename cannot reach the target:
    // the copy is first copied to a file beside the target, under a name of its own.
    TResult ReplaceFromBeside(const TPosixFile& original);
    // Whether the target's name still leads to the file that was read, unchanged, with the
    // permission bits and owner that the replace found, and whether this user may still write
    // it: a file made read-only or given away meanwhile is not replaced.
    bool TargetUnchanged() const;
    // Creates the copy beside the target under a fresh name, and holds it locked.
    bool CreateBeside();
    // Removes the copies beside the target that runs of this user left when they were killed.
    void RemoveLeftoversBeside() const;

    std::string temporaryFolder_;
    TWaitTurn wait_;
    std::string temporaryPath_;
    TPosixFile file_;
    bool temporaryExists_ = false;

    TFolder targetFolder_;
    std::string targetName_;
    // The target's path as given, for messages, and its folder's.
    std::string targetPath_;
    std::string targetFolderPath_;
    TFileIdentity read_;
    // The target as the replace found it, once it began.
    TFileStatus found_;
    // The copy beside the target and its name, locked while it exists.
    TPosixFile beside_;
    std::string besideName_;
};

std::unique_ptr<TFileReplacement::TImpl> TFileReplacement::TImpl::Make(std::string temporary_folder, TWaitTurn wait)
{
    return std::make_unique<TPosixReplacement>(std::move(temporary_folder), std::move(wait));
}

TPosixReplacement::~TPosixReplacement()
{
    // The names go while the files are still open and locked, so that another run of this user
    // never opens a copy that is being thrown away.
    if (temporaryExists_)
        RemoveQuietly(temporaryPath_);
    file_ = TPosixFile();
    if (beside_.IsOpen()) {
        targetFolder_.RemoveIfNames(besideName_, beside_);
        beside_ = TPosixFile();
    }
}

bool TPosixReplacement::SetTarget(const std::string& path, const TFileIdentity& read)
{
    try {
        // Links are followed here, once; from now on the name is looked up in the folder held.
        std::error_code error;
        const fs::path target = fs::canonical(path, error);
        if (error)
            return Fail(false, path, error.message());
        if (!target.has_filename())
            return Fail(false, path, std::string(ReasonFor(TFileRefusal::NotAPlainFile)));
        // Messages name the file as the user gave it.
        targetPath_ = path;
        targetFolderPath_ = target.parent_path().string();
        targetFolder_ = TFolder::Open(targetFolderPath_);
        if (!targetFolder_.IsOpen())
            return Fail(false, targetFolderPath_, LastSystemReason());
        targetName_ = target.filename().string();
    } catch (const std::bad_alloc&) {
        return Fail(false, path, std::generic_category().message(ENOMEM));
    }
    // The file opened for reading must be the one at the end of the links: a link changed in
    // between would make another file the target.
    TFileStatus status;
    if (!targetFolder_.Status(targetName_, status))
        return Fail(false, targetPath_, LastSystemReason());
    if (!status.identity.SameFile(read))
        return Fail(false, targetPath_, std::string(ReasonFor(TFileRefusal::ChangedSinceRead)));
    read_ = read;
    RemoveLeftoversBeside();
    return true;
}

TFileReplacement::TCreated TPosixReplacement::Create()
{
    TFileError folderError;
    const std::optional<std::string> folder = EnsureUserPrivateFolder(temporaryFolder_, &folderError);
    if (!folder)
        return Fail(TCreated::Failed, folderError.path, folderError.reason);
    try {
        temporaryPath_ = (fs::path(*folder) / kTemporaryFileName).string();
    } catch (const std::bad_alloc&) {
        return Fail(TCreated::Failed, *folder, std::generic_category().message(ENOMEM));
    }
    bool cancelled = false;
    file_ = TPosixFile::OpenTemporaryCopy(temporaryPath_, read_, wait_, cancelled);
    temporaryExists_ = file_.IsOpen();
    if (cancelled)
        return TCreated::Cancelled;
    if (!temporaryExists_)
        return Fail(TCreated::Failed, temporaryPath_, file_.FailureReason());
    return TCreated::Created;
}

TFileReplacement::TResult TPosixReplacement::Replace()
{
    const TPosixFile original = TPosixFile::OpenToInspect(targetFolder_, targetName_);
    if (!original.Status(found_))
        return Fail(TResult::ReplaceFailed, targetPath_, LastSystemReason());
    if (!found_.regular)
        return Fail(TResult::ReplaceFailed, targetPath_, std::string(ReasonFor(TFileRefusal::NotAPlainFile)));
    if (found_.identity != read_)
        return Fail(TResult::ReplaceFailed, targetPath_, std::string(ReasonFor(TFileRefusal::ChangedSinceRead)));
    if ((found_.mode & 0222) == 0)
        return Fail(TResult::ReplaceFailed, targetPath_, std::string(ReasonFor(TFileRefusal::ReadOnly)));
    if (!targetFolder_.MayWrite(targetName_))
        return Fail(TResult::ReplaceFailed, targetPath_, LastSystemReason());

    TFileStatus copy;
    if (!file_.Status(copy))
        return Fail(TResult::WriteFailed, temporaryPath_, LastSystemReason());
    if (copy.identity.device != found_.identity.device)
        return ReplaceFromBeside(original);

    // The copy stays open, and so locked, until it has taken the file's place: another run of
    // this user waiting for the same temporary name must not empty it before then.
    if (!file_.TakeAttributesOf(original) || !file_.Sync() || !file_.HoldsAllWritten())
        return Fail(TResult::WriteFailed, temporaryPath_, file_.FailureReason());
    if (!TargetUnchanged())
        return Fail(TResult::ReplaceFailed, targetPath_, std::string(ReasonFor(TFileRefusal::ChangedSinceRead)));
    switch (targetFolder_.RenameInto(temporaryPath_, targetName_)) {
    case TRenameResult::Done:
        temporaryExists_ = false;
        file_ = TPosixFile();
        // The new content is in place; a failing flush of the folder entry cannot undo that.
        targetFolder_.Sync();
        return TResult::Replaced;
    case TRenameResult::OtherFileSystem:
        // One file system mounted in two places: no rename crosses from one to the other.
        return ReplaceFromBeside(original);
    case TRenameResult::Failed: break;
    }
    return Fail(TResult::ReplaceFailed, targetPath_, LastSystemReason());
}

TFileReplacement::TResult TPosixReplacement::ReplaceFromBeside(const TPosixFile& original)
{
    const bool created = CreateBeside();
    const std::string besidePath = targetFolderPath_ + "/" + besideName_;
    if (!created)
        return Fail(TResult::ReplaceFailed, besidePath, beside_.FailureReason());
    if (!CopyContent(temporaryPath_, beside_))
        return Fail(TResult::WriteFailed, besidePath,
            beside_.FailureReason().empty() ? LastSystemReason() : beside_.FailureReason());
    if (!beside_.TakeAttributesOf(original) || !beside_.Sync() || !beside_.HoldsAllWritten())
        return Fail(TResult::WriteFailed, besidePath, beside_.FailureReason());
    if (!TargetUnchanged() || !beside_.IsNamed(targetFolder_, besideName_))
        return Fail(TResult::ReplaceFailed, targetPath_, std::string(ReasonFor(TFileRefusal::ChangedSinceRead)));
    if (targetFolder_.RenameWithin(besideName_, targetName_) != TRenameResult::Done)
        return Fail(TResult::ReplaceFailed, targetPath_, LastSystemReason());
    beside_ = TPosixFile();
    targetFolder_.Sync();
    return TResult::Replaced;
}

bool TPosixReplacement::TargetUnchanged() const
{
    TFileStatus status;
    return targetFolder_.Status(targetName_, status) && status.identity == read_ && status.mode == found_.mode
        && status.owner == found_.owner && status.group == found_.group && targetFolder_.MayWrite(targetName_);
}

bool TPosixReplacement::CreateBeside()
{
    try {
        for (int attempt = 0; attempt < kBesideAttempts; ++attempt) {
            besideName_ = BesideCopyName(targetName_, RandomNameEnd());
            beside_ = TPosixFile::CreateLockedIn(targetFolder_, besideName_);
            if (beside_.IsOpen())
                return true;
            TFileStatus taken;
            if (!targetFolder_.Status(besideName_, taken))
                return false; // not a name already taken: the folder refuses new files
        }
    } catch (const std::exception&) {
        // No memory for a name, or no source of random names.
    }
    return false;
}

void TPosixReplacement::RemoveLeftoversBeside() const
{
    try {
        // A folder that this user may not list keeps what it holds.
        for (const std::string& name : targetFolder_.Names()) {
            if (IsBesideCopyName(targetName_, name))
                targetFolder_.RemoveLeftover(name);
        }
    } catch (const std::bad_alloc&) {
    }
}
