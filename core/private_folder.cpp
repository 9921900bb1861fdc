/*
 * Finds the system's temporary folder and sets up the user's own folder inside one.
 */
#include "core/private_folder.h"

#include <filesystem>
#include <system_error>

#include "core/posix_file.h"

namespace fs = std::filesystem;

std::string SystemTemporaryFolder()
{
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    // With the error overload, a TMPDIR that is no directory ends here instead of throwing.
    if (error || folder.empty())
        return "/tmp";
    return folder.string();
}

std::optional<std::string> EnsureUserPrivateFolder(const std::string& temporary_folder)
{
    const std::string folder = (fs::path(temporary_folder) / ("tavorine-" + CurrentUserTag())).string();
    if (!EnsurePrivateFolder(folder))
        return std::nullopt;
    return folder;
}
