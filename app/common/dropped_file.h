#pragma once

#include <optional>
#include <vector>

// Of what was dropped on a window, the file that goes into its path box. The box holds one
// file, so a drop of several takes none rather than a guess among them, and a folder is no
// file to rate. `isFolder` asks the platform about one path.
template <typename TPath, typename TIsFolder>
std::optional<TPath> DroppedFile(const std::vector<TPath>& dropped, TIsFolder isFolder)
{
    if (dropped.size() != 1 || dropped.front().size() == 0 || isFolder(dropped.front()))
        return std::nullopt;
    return dropped.front();
}
