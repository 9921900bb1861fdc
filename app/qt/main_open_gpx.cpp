#include <QLineEdit>

#include "app/common/message_text.h"
#include "app/qt/file_drop.h"
#include "app/qt/main.h"
#include "ui_main.h"

// A file or folder handed to the window from outside, on its command line or dropped on it,
// goes into the path box as a file chosen in the dialog does; the run still starts with Add
// Ratings.

void TWin_Main::OpenGpx(const QString& path)
{
    if (path.isEmpty())
        return;
    // The dialog opens on it next, as on a file chosen there.
    lastChosenGpx_ = path;
    ui->gpxpath->setText(path);
}

void TWin_Main::SetUpFileDrop()
{
    new TFileDrop(
        this, ui->gpxpath, [this](const QString& path) { OpenGpx(path); },
        [this] { ShowMessage(OwnText(TOwnText::DropOfSeveralFolders, displayLanguage_), TMessageIcon::Warning); });
}
