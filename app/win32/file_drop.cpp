/*
 * Copies the paths out of a shell drop into a list, then lets DroppedPath decide the result,
 * giving it the two file system helpers as callbacks.
 */
#include "app/win32/file_drop.h"

#include <shellapi.h>

#include <filesystem>
#include <vector>

#include "app/common/dropped_file.h"

namespace {

// The shell hands the drop's memory to the window, which must give it back.
class TFinishedDrop {
public:
    explicit TFinishedDrop(HDROP drop) : drop_(drop) { }
    ~TFinishedDrop() { DragFinish(drop_); }
    TFinishedDrop(const TFinishedDrop&) = delete;
    TFinishedDrop& operator=(const TFinishedDrop&) = delete;

private:
    HDROP drop_;
};

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so a failed query must be
    // ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring FolderOf(const std::wstring& path)
{
    return std::filesystem::path(path).parent_path().wstring();
}

} // namespace

TDroppedPath<std::wstring> DroppedGpx(HDROP drop)
{
    const TFinishedDrop finished(drop);
    // This index asks for the number of dropped paths.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::wstring> dropped;
    for (UINT i = 0; i < count; ++i) {
        // The length excludes the closing null: a path of 10 characters gets a buffer of 11, and
        // the resize cuts it back to 10.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        dropped.push_back(std::move(path));
    }
    return DroppedPath(dropped, IsFolder, FolderOf);
}
