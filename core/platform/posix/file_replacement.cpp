#include "core/platform/file_replacement.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "core/platform/posix/posix_file.h"

namespace fs = std::filesystem;

namespace {

// The name the program has always used: the first three letters of its name, the number 1
// and the extension TMP.
constexpr const char* kTemporaryFileName = "tav1.TMP";
// The copy beside a GPX file x.gpx is .x.gpx.tavorine.TMP: plainly Tavorine's, and the same in
// every run, so that a later run finds and removes one that a killed run left.
constexpr const char* kBesideSuffix = ".tavorine.TMP";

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
    explicit TPosixReplacement(std::string temporary_folder) : temporary_folder_(std::move(temporary_folder)) { }
    ~TPosixReplacement() override;
    TPosixReplacement(const TPosixReplacement&) = delete;
    TPosixReplacement& operator=(const TPosixReplacement&) = delete;

    bool SetTarget(const std::string& path, const TFileIdentity& read) override;
    bool Create() override;
    TPosixFile& file() override { return file_; }
    TResult Replace() override;
    std::string CopyPath() const override { return temporary_path_; }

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
    // The target's path as given, for messages, and its folder's.
    std::string target_path_;
    std::string target_folder_path_;
    TFileIdentity read_;
    // The copy beside the target, locked while it exists.
    TPosixFile beside_;
};

std::unique_ptr<TFileReplacement::TImpl> TFileReplacement::TImpl::Make(std::string temporary_folder)
{
    return std::make_unique<TPosixReplacement>(std::move(temporary_folder));
}

TPosixReplacement::~TPosixReplacement()
{
    // The names go while the files are still open and locked, so that another run of this user
    // never opens a copy that is being thrown away.
    if (temporary_exists_)
        RemoveQuietly(temporary_path_);
    file_ = TPosixFile();
    if (beside_.IsOpen()) {
        target_folder_.RemoveIfNames(BesideName(), beside_);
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
        target_path_ = path;
        target_folder_path_ = target.parent_path().string();
        target_folder_ = TFolder::Open(target_folder_path_);
        if (!target_folder_.IsOpen())
            return Fail(false, target_folder_path_, LastSystemReason());
        target_name_ = target.filename().string();
    } catch (const std::bad_alloc&) {
        return Fail(false, path, std::generic_category().message(ENOMEM));
    }
    // The file opened for reading must be the one at the end of the links: a link changed in
    // between would make another file the target.
    TFileStatus status;
    if (!target_folder_.Status(target_name_, status))
        return Fail(false, target_path_, LastSystemReason());
    if (!status.identity.SameFile(read))
        return Fail(false, target_path_, std::string(ReasonFor(TFileRefusal::ChangedSinceRead)));
    read_ = read;
    target_folder_.RemoveLeftover(BesideName(), status.owner);
    return true;
}

bool TPosixReplacement::Create()
{
    TFileError folderError;
    const std::optional<std::string> folder = EnsureUserPrivateFolder(temporary_folder_, &folderError);
    if (!folder)
        return Fail(false, folderError.path, folderError.reason);
    try {
        temporary_path_ = (fs::path(*folder) / kTemporaryFileName).string();
    } catch (const std::bad_alloc&) {
        return Fail(false, *folder, std::generic_category().message(ENOMEM));
    }
    file_ = TPosixFile::OpenTemporaryCopy(temporary_path_, read_);
    temporary_exists_ = file_.IsOpen();
    if (!temporary_exists_)
        return Fail(false, temporary_path_, file_.FailureReason());
    return true;
}

TFileReplacement::TResult TPosixReplacement::Replace()
{
    const TPosixFile original = TPosixFile::OpenToInspect(target_folder_, target_name_);
    TFileStatus status;
    if (!original.Status(status))
        return Fail(TResult::ReplaceFailed, target_path_, LastSystemReason());
    if (!status.regular)
        return Fail(TResult::ReplaceFailed, target_path_, std::string(ReasonFor(TFileRefusal::NotAPlainFile)));
    if (status.identity != read_)
        return Fail(TResult::ReplaceFailed, target_path_, std::string(ReasonFor(TFileRefusal::ChangedSinceRead)));
    if ((status.mode & 0222) == 0)
        return Fail(TResult::ReplaceFailed, target_path_, std::string(ReasonFor(TFileRefusal::ReadOnly)));
    if (!target_folder_.MayWrite(target_name_))
        return Fail(TResult::ReplaceFailed, target_path_, LastSystemReason());

    TFileStatus copy;
    if (!file_.Status(copy))
        return Fail(TResult::WriteFailed, temporary_path_, LastSystemReason());
    if (copy.identity.device != status.identity.device)
        return ReplaceFromBeside(original);

    // The copy stays open, and so locked, until it has taken the file's place: another run of
    // this user waiting for the same temporary name must not empty it before then.
    if (!file_.TakeAttributesOf(original) || !file_.Sync())
        return Fail(TResult::WriteFailed, temporary_path_, file_.FailureReason());
    if (!TargetUnchanged())
        return Fail(TResult::ReplaceFailed, target_path_, std::string(ReasonFor(TFileRefusal::ChangedSinceRead)));
    switch (target_folder_.RenameInto(temporary_path_, target_name_)) {
    case TRenameResult::Done:
        temporary_exists_ = false;
        file_ = TPosixFile();
        // The new content is in place; a failing flush of the folder entry cannot undo that.
        target_folder_.Sync();
        return TResult::Replaced;
    case TRenameResult::OtherFileSystem:
        // One file system mounted in two places: no rename crosses from one to the other.
        return ReplaceFromBeside(original);
    case TRenameResult::Failed: break;
    }
    return Fail(TResult::ReplaceFailed, target_path_, LastSystemReason());
}

TFileReplacement::TResult TPosixReplacement::ReplaceFromBeside(const TPosixFile& original)
{
    const std::string beside = BesideName();
    const std::string besidePath = target_folder_path_ + "/" + beside;
    beside_ = TPosixFile::CreateLockedIn(target_folder_, beside);
    if (!beside_.IsOpen())
        return Fail(TResult::ReplaceFailed, besidePath, beside_.FailureReason());
    if (!CopyContent(temporary_path_, beside_))
        return Fail(TResult::WriteFailed, besidePath, LastSystemReason());
    if (!beside_.TakeAttributesOf(original) || !beside_.Sync())
        return Fail(TResult::WriteFailed, besidePath, beside_.FailureReason());
    if (!TargetUnchanged() || !beside_.IsNamed(target_folder_, beside))
        return Fail(TResult::ReplaceFailed, target_path_, std::string(ReasonFor(TFileRefusal::ChangedSinceRead)));
    if (target_folder_.RenameWithin(beside, target_name_) != TRenameResult::Done)
        return Fail(TResult::ReplaceFailed, target_path_, LastSystemReason());
    beside_ = TPosixFile();
    target_folder_.Sync();
    return TResult::Replaced;
}

bool TPosixReplacement::TargetUnchanged() const
{
    TFileStatus status;
    return target_folder_.Status(target_name_, status) && status.identity == read_;
}

std::string TPosixReplacement::BesideName() const
{
    return "." + target_name_ + kBesideSuffix;
}
