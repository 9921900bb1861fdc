#pragma once

#include <QFileDialog>

#include "app/qt/dialog_settings_aside.h"

class QShowEvent;

// The file-open dialog of the main window (`Win_OpenGPX`): a GPX file or a pocket query's zip,
// or any file, which must exist. Where Qt draws the dialog itself it opens large enough for
// its columns, and it takes its completion list with it when it closes. It remembers only this
// run's choice: what Qt's dialog would keep in the user's settings stays out of them.
class TOpenGpxDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit TOpenGpxDialog(QWidget* parent);
    ~TOpenGpxDialog() override;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Qt's dialog reads its settings while it is built: the temporary holds them aside for the
    // whole construction.
    TOpenGpxDialog(QWidget* parent, const TDialogSettingsAside& settingsAside);
    void FitColumns();

    bool watchingFolders_ = false;
};
