#include "core/platform/reply_folder.h"

#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/platform/file_layer.h"
#include "core/platform/posix/posix_file.h"

namespace {

constexpr std::string_view kRunFolderPrefix = "reply-";
constexpr std::size_t kReadPiece = 64 * 1024;

// A run holds the lock of its folder until the folder is gone; a folder whose lock can be had
// belongs to a run that was killed before it could remove it, and goes now.
void RemoveAbandonedRunFolders(const TFolder& privateFolder)
{
    for (const std::string& name : privateFolder.Names()) {
        if (name.compare(0, kRunFolderPrefix.size(), kRunFolderPrefix) != 0)
            continue;
        const TFolder folder = privateFolder.OpenEntryToList(name);
        if (!folder.IsOpen() || !folder.Lock(TFolder::TLockWait::DoNotWait))
            continue;
        for (const std::string& reply : folder.Names())
            folder.RemoveFile(reply);
        privateFolder.RemoveFolder(name);
    }
}

} // namespace

struct TReplyFolder::THeldFolder {
    TFolder folder;
};

TReplyFolder::TReplyFolder() = default;

TReplyFolder::~TReplyFolder()
{
    Remove();
}

bool TReplyFolder::Make(const std::string& temporaryFolder)
{
    if (IsMade())
        return true;
    const std::optional<std::string> privateFolder = EnsureUserPrivateFolder(temporaryFolder);
    if (!privateFolder)
        return false;
    // Runs make and clear away their folders one at a time, so that no run takes the folder
    // of another for abandoned in the moment between its making and its locking.
    const TFolder held = TFolder::OpenToList(*privateFolder);
    if (!held.IsOpen() || !held.Lock(TFolder::TLockWait::Wait))
        return false;
    RemoveAbandonedRunFolders(held);
    std::optional<std::string> path = CreateUniquePrivateFolder(*privateFolder + "/" + std::string(kRunFolderPrefix));
    if (!path)
        return false;
    TFolder folder = TFolder::OpenToList(*path);
    if (!folder.IsOpen() || !folder.Lock(TFolder::TLockWait::DoNotWait)) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
        return false;
    }
    path_ = std::move(*path);
    // Held, and so locked, until Remove.
    held_ = std::make_unique<THeldFolder>(THeldFolder{std::move(folder)});
    return true;
}

TReplyFolder::TFile TReplyFolder::Create(const std::string& name)
{
    if (!IsMade())
        return {};
    if (names_.count(name) != 0) {
        if (!held_->folder.RemoveFile(name))
            return {};
        names_.erase(name);
    }
    TPosixFile file = TPosixFile::CreateIn(held_->folder, name);
    if (!file.IsOpen())
        return {};
    names_.insert(name);
    return TFile(std::make_unique<TPosixFile>(std::move(file)));
}

bool TReplyFolder::Read(const std::string& name, const std::function<bool(std::string_view)>& take) const
{
    if (!IsMade() || names_.count(name) == 0)
        return false;
    TPosixFile file = TPosixFile::OpenToReadIn(held_->folder, name);
    if (!file.IsOpen())
        return false;
    std::array<char, kReadPiece> piece{};
    for (;;) {
        const long long got = file.Read(piece.data(), piece.size());
        if (got < 0)
            return false;
        if (got == 0 || !take(std::string_view(piece.data(), static_cast<std::size_t>(got))))
            return true;
    }
}

void TReplyFolder::RemoveFile(const std::string& name)
{
    if (IsMade())
        held_->folder.RemoveFile(name);
    names_.erase(name);
}

void TReplyFolder::Remove()
{
    if (!IsMade())
        return;
    while (!names_.empty())
        RemoveFile(*names_.begin());
    // Removed while still locked, so no other run clears it away at the same time.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    held_.reset();
    path_.clear();
}
