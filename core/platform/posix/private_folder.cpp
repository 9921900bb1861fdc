#include "core/platform/file_layer.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "core/platform/posix/posix_file.h"

namespace fs = std::filesystem;

namespace {

// The length of the random end that mkdtemp gives a name.
constexpr std::size_t kRandomEndLength = 6;

// A folder of this user's under `prefix` and a random end. No other user can make a folder of
// ours, so the first one found is ours, and later runs take it again instead of leaving a new
// folder behind each time.
std::optional<std::string> PrivateFolderOfAnotherName(const fs::path& temporary_folder, const std::string& prefix)
{
    std::vector<std::string> candidates;
    std::error_code error;
    for (fs::directory_iterator entry(temporary_folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() == prefix.size() + kRandomEndLength && name.compare(0, prefix.size(), prefix) == 0)
            candidates.push_back(entry->path().string());
    }
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& candidate : candidates) {
        if (EnsurePrivateFolder(candidate))
            return candidate;
    }
    return CreateUniquePrivateFolder((temporary_folder / prefix).string());
}

} // namespace

std::string SystemTemporaryFolder()
{
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    if (error || folder.empty())
        return "/tmp";
    return folder.string();
}

std::optional<std::string> EnsureUserPrivateFolder(const std::string& temporary_folder, TFileError* error)
{
    try {
        const std::string name = "tavorine-" + CurrentUserTag();
        const std::string folder = (fs::path(temporary_folder) / name).string();
        if (EnsurePrivateFolder(folder))
            return folder;
        std::optional<std::string> other = PrivateFolderOfAnotherName(temporary_folder, name + "-");
        // The last try was a new folder of another name in the temporary folder: its failure
        // is the temporary folder's.
        if (!other && error != nullptr)
            *error = {temporary_folder, LastSystemReason()};
        return other;
    } catch (const std::bad_alloc&) {
        if (error != nullptr)
            *error = {temporary_folder, std::generic_category().message(ENOMEM)};
        return std::nullopt;
    }
}
