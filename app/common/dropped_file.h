#pragma once

#include <vector>

// Of what was dropped on a window, the path that goes into its path box: one file or one folder
// as it stands, and several files by the folder that holds them all, since the box holds one
// path and a folder is rated with every GPX, zip and GGZ file in it. Several that lie in
// different folders, or a folder among them, have no one path that means them: the drop is
// refused, in the words of TOwnText::DropOfSeveralFolders, rather than a guess among them. Nothing at all, or an
// empty name, is no drop to answer. `isFolder` asks the platform about one path, `folderOf`
// gives the folder that holds one.
enum class TDropAnswer {
    Ignored, // nothing for the window: the path box stays as it is, and nothing is said
    Taken,   // `path` goes into the path box
    Refused, // the path box stays as it is, and the user is told why
};

template <typename TPath> struct TDroppedPath {
    TDropAnswer answer = TDropAnswer::Ignored;
    TPath path{};
};

template <typename TPath, typename TIsFolder, typename TFolderOf>
TDroppedPath<TPath> DroppedPath(const std::vector<TPath>& dropped, TIsFolder isFolder, TFolderOf folderOf)
{
    if (dropped.empty())
        return {};
    for (const TPath& path : dropped) {
        if (path.size() == 0)
            return {};
    }
    if (dropped.size() == 1)
        return {TDropAnswer::Taken, dropped.front()};
    const TPath folder = folderOf(dropped.front());
    for (const TPath& path : dropped) {
        if (isFolder(path) || folderOf(path) != folder)
            return {TDropAnswer::Refused, {}};
    }
    return {TDropAnswer::Taken, folder};
}
