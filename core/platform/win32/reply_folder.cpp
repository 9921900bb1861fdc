#include "core/platform/run_folder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <windows.h>

#include "core/platform/file_layer.h"
#include "core/platform/win32/win32_file.h"
#include "core/platform/windows_file_name.h"

namespace {

// The user's temporary folder is every program's: the run folders carry the program's name.
constexpr std::wstring_view kRunFolderPrefix = L"tavorine-reply-";
constexpr std::size_t kRandomEndLength = 8;
constexpr int kMakeAttempts = 100;

struct TSearchCloser {
    void operator()(HANDLE search) const { FindClose(search); }
};
using TSearch = std::unique_ptr<std::remove_pointer_t<HANDLE>, TSearchCloser>;

// The folders of `folder` whose names match `pattern`, links left out.
template <typename TVisit> void ForEachFolder(const std::wstring& folder, const std::wstring& pattern, TVisit visit)
{
    WIN32_FIND_DATAW found;
    const HANDLE first = FindFirstFileW(JoinPath(folder, pattern).c_str(), &found);
    if (first == INVALID_HANDLE_VALUE)
        return;
    const TSearch search(first);
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L".." && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
            && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            visit(found.cFileName);
    } while (FindNextFileW(search.get(), &found));
}

// The names of the files in the folder held as `folder`, read through that very handle: a
// second open of the folder would have to share the removal that the handle keeps to itself.
std::vector<std::wstring> FileNamesIn(const TWin32File& folder)
{
    std::vector<std::wstring> names;
    alignas(LONGLONG) std::array<unsigned char, 16 * 1024> listing;
    FILE_INFO_BY_HANDLE_CLASS part = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder.Get(), part, listing.data(), static_cast<DWORD>(listing.size()))) {
        part = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing.data() + at);
            if ((entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                names.emplace_back(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
    return names;
}

// A hold on a run's folder that lets no one else remove or rename it, the run's own to list it,
// a clearing run's to remove it. A link is opened as itself.
TWin32File HoldFolder(const std::wstring& path, DWORD access)
{
    TWin32File folder(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!folder.Information(information) || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
        || (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return {};
    return folder;
}

// A run holds its folder until the folder is gone, sharing no removal; a folder that can be
// held for removal belongs to a run that was killed before it could remove it, and goes now.
void RemoveAbandonedRunFolders(const std::wstring& temporaryFolder)
{
    ForEachFolder(temporaryFolder, std::wstring(kRunFolderPrefix) + L"*", [&](const std::wstring& name) {
        const std::wstring path = JoinPath(temporaryFolder, name);
        TWin32File folder = HoldFolder(path, FILE_LIST_DIRECTORY | DELETE);
        if (!folder.IsOpen())
            return;
        for (const std::wstring& reply : FileNamesIn(folder))
            DeleteFileW(JoinPath(path, reply).c_str());
        folder.RemoveAndClose();
    });
}

std::wstring RandomEnd()
{
    static constexpr wchar_t kCharacters[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::wstring end;
    for (std::size_t i = 0; i < kRandomEndLength; ++i)
        end += kCharacters[random() % (std::size(kCharacters) - 1)];
    return end;
}

// The path of `name` in the folder `folder`, or nothing for a name Windows would take for
// something else.
std::optional<std::wstring> PathIn(const std::string& folder, const std::string& name)
{
    std::wstring wideFolder;
    std::wstring wideName;
    if (!IsWindowsFileName(name) || !ToWide(folder, wideFolder) || !ToWide(name, wideName))
        return std::nullopt;
    return JoinPath(wideFolder, wideName);
}

// tavorine-reply-XXXXXX in the user's temporary folder, held by a handle that lets no one else
// remove or rename it.
class TWin32RunFolder final : public TRunFolder {
public:
    TWin32RunFolder(std::string path, TWin32File folder) : path_(std::move(path)), folder_(std::move(folder)) { }

    ~TWin32RunFolder() override
    {
        // Let go first: the hold shares no removal, not even with its own run. Another run that
        // finds the empty folder meanwhile removes it just the same.
        std::wstring path;
        folder_.Close();
        if (ToWide(path_, path))
            RemoveDirectoryW(path.c_str());
    }

    const std::string& Path() const override { return path_; }

    std::unique_ptr<TOutputFile> Create(const std::string& name) override
    {
        const std::optional<std::wstring> path = PathIn(path_, name);
        if (!path)
            return nullptr;
        // CREATE_NEW takes no name that anything has, a link included.
        TWin32File file(CreateFileW(path->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.IsOpen())
            return nullptr;
        if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
            file.Close();
            DeleteFileW(path->c_str());
            return nullptr;
        }
        return std::make_unique<TWin32File>(std::move(file));
    }

    bool Read(const std::string& name, const std::function<bool(std::string_view)>& take) const override
    {
        const std::optional<std::wstring> path = PathIn(path_, name);
        if (!path)
            return false;
        TWin32File file(CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        BY_HANDLE_FILE_INFORMATION information;
        if (!file.Information(information)
            || (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0
            || GetFileType(file.Get()) != FILE_TYPE_DISK)
            return false;
        return ReadPieces(file, take);
    }

    bool RemoveFile(const std::string& name) override
    {
        const std::optional<std::wstring> path = PathIn(path_, name);
        return path && (DeleteFileW(path->c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND);
    }

private:
    std::string path_;
    TWin32File folder_;
};

} // namespace

std::unique_ptr<TRunFolder> TRunFolder::MakeIn(const std::string& privateFolder)
{
    std::wstring folder;
    if (!ToWide(privateFolder, folder))
        return nullptr;
    try {
        RemoveAbandonedRunFolders(folder);
        for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
            const std::wstring path = JoinPath(folder, std::wstring(kRunFolderPrefix) + RandomEnd());
            if (!CreateDirectoryW(path.c_str(), nullptr)) {
                if (GetLastError() == ERROR_ALREADY_EXISTS)
                    continue;
                return nullptr;
            }
            // In the moment before the hold another run may take the new folder for abandoned
            // and remove it; a folder of another name serves then.
            TWin32File held = HoldFolder(path, FILE_LIST_DIRECTORY);
            if (!held.IsOpen())
                continue;
            return std::make_unique<TWin32RunFolder>(FromWide(path), std::move(held));
        }
    } catch (const std::exception&) {
        // No memory for a name, or no source of random names.
    }
    return nullptr;
}
