/*
 * Tracks the names the run has made and leaves the file calls to the run folder in `held_`, which
 * is set only while the folder is made. Create needs a successful Make first, and Read serves only
 * names that Create recorded.
 */
#include "core/platform/reply_folder.h"

#include <optional>

#include "core/platform/run_folder.h"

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
    held_ = TRunFolder::MakeIn(*privateFolder);
    if (!IsMade())
        return false;
    path_ = held_->Path();
    return true;
}

TReplyFolder::TFile TReplyFolder::Create(const std::string& name)
{
    if (!IsMade())
        return {};
    // One file at a time: the earlier ones go first, that of the same name among them.
    while (!names_.empty()) {
        // A failed removal keeps the name, so the next Create tries it again first.
        if (!held_->RemoveFile(*names_.begin()))
            return {};
        names_.erase(names_.begin());
    }
    std::unique_ptr<TOutputFile> file = held_->Create(name);
    if (file == nullptr)
        return {};
    names_.insert(name);
    return TFile(std::move(file));
}

bool TReplyFolder::Read(const std::string& name, const std::function<bool(std::string_view)>& take) const
{
    return IsMade() && names_.count(name) != 0 && held_->Read(name, take);
}

void TReplyFolder::RemoveFile(const std::string& name)
{
    if (IsMade())
        held_->RemoveFile(name);
    // Dropped even when the removal failed, so the loop in Remove ends.
    names_.erase(name);
}

void TReplyFolder::Remove()
{
    if (!IsMade())
        return;
    while (!names_.empty())
        RemoveFile(*names_.begin());
    // After the files, since on POSIX the destructor removes only an empty folder.
    held_.reset();
    path_.clear();
}
