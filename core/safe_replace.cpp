#include "core/safe_replace.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The name the program has always used: the first three letters of its name, the number 1
// and the extension TMP.
constexpr const char* kTemporaryFileName = "tav1.TMP";

void RemoveQuietly(const std::string& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::string FolderOf(const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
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

std::string TemporaryFilePath(const std::string& temporary_folder)
{
    return (fs::path(temporary_folder) / ("tavorine-" + CurrentUserTag()) / kTemporaryFileName).string();
}

TFileReplacement::TFileReplacement(std::string temporary_path) : temporary_path_(std::move(temporary_path)) {}

TFileReplacement::~TFileReplacement()
{
    // The name goes while the file is still open and locked, so that another run of this user
    // never opens the copy that is being thrown away.
    if (temporary_exists_)
        RemoveQuietly(temporary_path_);
    file_ = TPosixFile();
    if (!beside_path_.empty())
        RemoveQuietly(beside_path_);
}

bool TFileReplacement::Create()
{
    if (!EnsurePrivateFolder(FolderOf(temporary_path_)))
        return false;
    file_ = TPosixFile::OpenNoFollow(temporary_path_);
    temporary_exists_ = file_.IsOpen();
    return temporary_exists_;
}

TFileReplacement::TResult TFileReplacement::ReplaceTarget(const std::string& target_path)
{
    // Through a link the file it points to is replaced, and the link stays a link.
    std::error_code error;
    const std::string target = fs::canonical(target_path, error).string();
    unsigned mode = 0;
    if (error || !ReadPermissions(target, mode) || !MayWrite(target))
        return TResult::ReplaceFailed;

    // The copy stays open, and so locked, until it has taken the file's place: another run of
    // this user waiting for the same temporary name must not empty it before then.
    if (!file_.SetPermissions(mode) || !file_.Sync())
        return TResult::WriteFailed;

    switch (RenameOver(temporary_path_, target)) {
    case TRenameResult::Done:
        temporary_exists_ = false;
        file_ = TPosixFile();
        // The new content is in place; a failing flush of the folder entry cannot undo that.
        SyncFolder(FolderOf(target));
        return TResult::Replaced;
    case TRenameResult::OtherFileSystem:
        return ReplaceFromBeside(target, mode);
    case TRenameResult::Failed:
        break;
    }
    return TResult::ReplaceFailed;
}

TFileReplacement::TResult TFileReplacement::ReplaceFromBeside(const std::string& target, unsigned mode)
{
    TPosixFile beside;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && !beside.IsOpen(); ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tav%08x.TMP", static_cast<unsigned>(random()));
        const std::string candidate = target + suffix;
        beside = TPosixFile::CreateExclusive(candidate);
        if (beside.IsOpen())
            beside_path_ = candidate;
    }
    if (!beside.IsOpen())
        return TResult::ReplaceFailed;

    if (!CopyContent(temporary_path_, beside) || !beside.SetPermissions(mode) || !beside.SyncAndClose())
        return TResult::WriteFailed;
    if (RenameOver(beside_path_, target) != TRenameResult::Done)
        return TResult::ReplaceFailed;
    beside_path_.clear();
    SyncFolder(FolderOf(target));
    return TResult::Replaced;
}
