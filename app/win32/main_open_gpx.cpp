#include "app/common/message_text.h"
#include "app/win32/file_drop.h"
#include "app/win32/main.h"
#include "app/win32/main_resource.h"

// A file or folder handed to the window from outside, on its command line or dropped on it,
// goes into the path box as a file chosen in the dialog does; the run still starts with Add
// Ratings.

void TWin_Main::OpenGpx(const std::wstring& path)
{
    if (path.empty())
        return;
    // The dialog opens on it next, as on a file chosen there.
    lastChosenGpx_ = path;
    // The same file again is no change: the Information fields stay.
    if (PathText() != path)
        SetDlgItemTextW(window_, IDC_GPXPATH, path.c_str());
}

// Files dropped anywhere on the window, the path box included, come to the window: none of its
// controls takes drops of its own.
void TWin_Main::AcceptDroppedFiles()
{
    DragAcceptFiles(window_, TRUE);
}

void TWin_Main::OnDropFiles(HDROP drop)
{
    const TDroppedPath<std::wstring> dropped = DroppedGpx(drop);
    if (dropped.answer == TDropAnswer::Taken)
        OpenGpx(dropped.path);
    else if (dropped.answer == TDropAnswer::Refused)
        ShowMessage(OwnText(TOwnText::DropOfSeveralFolders, displayLanguage_), TMessageIcon::Warning);
}
