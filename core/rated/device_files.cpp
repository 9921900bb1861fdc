#include "core/rated/device_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "core/ascii_case.h"
#include "core/platform/file_layer.h"

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// The entry of `folder` whose name is `name` in any case, as a FAT drive written by another
// system may spell it ("GARMIN", "Gpx"), named as the folder holds it; the entry spelt as asked
// first, where a case-sensitive drive holds both. None when there is no such folder.
std::optional<fs::path> SubfolderNamed(const fs::path& folder, std::string_view name)
{
    std::optional<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string entryName = Utf8FromPath(entry->path().filename());
        if (!EqualsIgnoringCase(entryName, name) || !IsFolder(entry->path()))
            continue;
        if (entryName == name)
            return entry->path();
        if (!found)
            found = entry->path();
    }
    return found;
}

// The folders a device's root gives: Garmin/GPX, then Garmin/GGZ, those it holds. Empty for a
// folder that is no device's root.
std::vector<fs::path> DeviceFolders(const fs::path& root)
{
    std::vector<fs::path> folders;
    const std::optional<fs::path> garmin = SubfolderNamed(root, "Garmin");
    if (!garmin)
        return folders;
    for (const std::string_view name : {std::string_view("GPX"), std::string_view("GGZ")}) {
        if (const std::optional<fs::path> folder = SubfolderNamed(*garmin, name))
            folders.push_back(*folder);
    }
    return folders;
}

// Appends the rated files of `folder` in name order, or the folder itself with the reason it
// could not be listed. Only plain files count: a link in a folder may point anywhere, and a
// rewrite through it would change a file that the user never named.
void AppendFolderFiles(const fs::path& folder, std::vector<TDeviceFile>& files)
{
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code statusError;
        if (!entry->is_regular_file(statusError) || entry->is_symlink(statusError))
            continue;
        const std::string name = Utf8FromPath(entry->path().filename());
        if (IsRatedFileName(name))
            names.push_back(name);
    }
    if (error) {
        files.push_back(TDeviceFile{Utf8FromPath(folder), error.message()});
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        files.push_back(TDeviceFile{Utf8FromPath(folder / PathFromUtf8(name)), {}});
}

// What tells two names of one file apart from two files: the file's full name with every link
// and "..", resolved; the name as given when that cannot be had (a file that does not exist).
std::string FileKey(const std::string& path)
{
    std::error_code error;
    const fs::path canonical = fs::canonical(PathFromUtf8(path), error);
    return error ? path : Utf8FromPath(canonical);
}

} // namespace

bool IsFolderPath(const std::string& path)
{
    return !path.empty() && IsFolder(PathFromUtf8(path));
}

bool IsRatedFileName(const std::string& name)
{
    static constexpr std::array<std::string_view, 3> kEndings{".gpx", ".zip", ".ggz"};
    return std::any_of(kEndings.begin(), kEndings.end(),
        [&name](std::string_view ending) { return name.size() > ending.size() && EndsWithIgnoringCase(name, ending); });
}

std::vector<TDeviceFile> DeviceFiles(const std::vector<std::string>& paths)
{
    std::vector<TDeviceFile> found;
    for (const std::string& path : paths) {
        const fs::path given = PathFromUtf8(path);
        if (!IsFolderPath(path)) {
            found.push_back(TDeviceFile{path, {}});
            continue;
        }
        const std::vector<fs::path> deviceFolders = DeviceFolders(given);
        if (deviceFolders.empty())
            AppendFolderFiles(given, found);
        for (const fs::path& folder : deviceFolders)
            AppendFolderFiles(folder, found);
    }
    std::vector<TDeviceFile> files;
    std::set<std::string> seen;
    for (TDeviceFile& file : found) {
        if (!file.unlistedReason.empty() || seen.insert(FileKey(file.path)).second)
            files.push_back(std::move(file));
    }
    return files;
}
