#pragma once

#include <QFileDialog>

class QShowEvent;

// The file-open dialog of the main window (`Win_OpenGPX`): a GPX file or a pocket query's zip,
// or any file, which must exist. Where Qt draws the dialog itself it opens large enough for
// its columns, and it takes its completion list with it when it closes.
class TOpenGpxDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit TOpenGpxDialog(QWidget* parent);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitColumns();

    bool watchingFolders_ = false;
};
