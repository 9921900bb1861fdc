#include "core/platform/run_folder.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/platform/posix/posix_file.h"

namespace {

constexpr std::string_view kRunFolderPrefix = "reply-";

constexpr int kMakeAttempts = 100;

// A run holds the lock of its folder until the folder is gone; a folder whose lock can be had
// belongs to a run that was killed before it could remove it, and goes now. A folder just made
// by another run, not yet locked, may go too: that run then finds its folder gone once it
// holds it, and makes another (MakeIn).
void RemoveAbandonedRunFolders(const TFolder& privateFolder)
{
    for (const std::string& name : privateFolder.Names()) {
        if (name.compare(0, kRunFolderPrefix.size(), kRunFolderPrefix) != 0)
            continue;
        const TFolder folder = privateFolder.OpenEntryToList(name);
        if (!folder.IsOpen() || !folder.Lock())
            continue;
        for (const std::string& reply : folder.Names())
            folder.RemoveFile(reply);
        privateFolder.RemoveFolder(name);
    }
}

// Whether `folder`, held and locked, is still the folder at `path`.
bool StillNamed(const TFolder& folder, const std::string& path)
{
    TFileStatus held;
    TFileStatus named;
    return folder.Status(".", held) && TFolder::Open(path).Status(".", named) && held.identity.SameFile(named.identity);
}

// reply-XXXXXX in the private folder tavorine-<user>, held open and locked (flock).
class TPosixRunFolder final : public TRunFolder {
public:
    TPosixRunFolder(std::string path, TFolder folder) : path_(std::move(path)), folder_(std::move(folder)) { }

    ~TPosixRunFolder() override
    {
        // Removed while still locked, so no other run clears it away at the same time.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    const std::string& Path() const override { return path_; }

    std::unique_ptr<TOutputFile> Create(const std::string& name) override
    {
        TPosixFile file = TPosixFile::CreateIn(folder_, name);
        if (!file.IsOpen())
            return nullptr;
        return std::make_unique<TPosixFile>(std::move(file));
    }

    bool Read(const std::string& name, const std::function<bool(std::string_view)>& take) const override
    {
        TPosixFile file = TPosixFile::OpenToReadIn(folder_, name);
        return file.IsOpen() && ReadPieces(file, take);
    }

    bool RemoveFile(const std::string& name) override { return folder_.RemoveFile(name); }

private:
    std::string path_;
    TFolder folder_;
};

} // namespace

std::unique_ptr<TRunFolder> TRunFolder::MakeIn(const std::string& privateFolder)
{
    // Nothing here waits for another run: a lock on the private folder, which any process of
    // this user could take and keep, would stop every run for as long as it is held.
    const TFolder held = TFolder::OpenToList(privateFolder);
    if (!held.IsOpen())
        return nullptr;
    RemoveAbandonedRunFolders(held);
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        std::optional<std::string> path
            = CreateUniquePrivateFolder(privateFolder + "/" + std::string(kRunFolderPrefix));
        if (!path)
            return nullptr;
        TFolder folder = TFolder::OpenToList(*path);
        if (!folder.IsOpen())
            continue; // cleared away by another run already
        if (!folder.Lock())
            continue; // held by a run that is clearing it away
        if (!StillNamed(folder, *path))
            continue; // cleared away before this run locked it
        // Held, and so locked, until the reply folder removes it.
        return std::make_unique<TPosixRunFolder>(std::move(*path), std::move(folder));
    }
    return nullptr;
}
