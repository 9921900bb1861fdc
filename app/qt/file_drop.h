#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QDropEvent;
class QLineEdit;
class QMimeData;
class QWidget;

// A file dropped on the window goes into its path box, as one chosen in the dialog does. It
// watches the window, where drops on the labels, buttons and frames arrive, and the path box,
// which would otherwise take the file's address as text typed at the cursor; a drag of plain
// text is still the path box's own. Only one local file is taken (app/common/dropped_file.h).
class TFileDrop final : public QObject {
    Q_OBJECT

public:
    using TOnFile = std::function<void(const QString& path)>;

    TFileDrop(QWidget* window, QLineEdit* pathBox, TOnFile onFile);

    // The file a drag carries, or an empty text when it carries none that the window takes.
    static QString FileOf(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool AcceptWithoutMove(QDropEvent* event);

    TOnFile onFile_;
};
