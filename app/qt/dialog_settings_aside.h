#pragma once

#include <QString>
#include <QTemporaryDir>

// Qt's own dialogs keep what they saw (the folders visited, the column widths) in the user's
// settings, shared by every Qt program, and start the next dialog from it. While an object of
// this class lives, the user's settings in Qt's native format are a folder of its own, empty
// at the start and removed at the end, so that a dialog made or destroyed meanwhile neither
// reads nor leaves anything there. The program's own settings are never read or written in
// that span: everything runs on the one GUI thread.
class TDialogSettingsAside {
public:
    TDialogSettingsAside();
    ~TDialogSettingsAside();
    TDialogSettingsAside(const TDialogSettingsAside&) = delete;
    TDialogSettingsAside& operator=(const TDialogSettingsAside&) = delete;

private:
    QTemporaryDir aside_;
    QString userFolder_;
};
