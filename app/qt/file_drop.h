#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "app/common/dropped_file.h"

class QDropEvent;
class QLineEdit;
class QMimeData;
class QWidget;

// A file or folder dropped on the window goes into its path box, as one chosen in the dialog
// does, and several files go in as their folder (app/common/dropped_file.h). It watches the
// window, where drops on the labels, buttons and frames arrive, and the path box, which would
// otherwise take the file's address as text typed at the cursor; a drag of plain text is still
// the path box's own. A drop of files from several folders is taken only to be refused with a
// message, so that the user learns why nothing happened.
class TFileDrop final : public QObject {
    Q_OBJECT

public:
    using TOnPath = std::function<void(const QString& path)>;
    using TOnRefused = std::function<void()>;

    TFileDrop(QWidget* window, QLineEdit* pathBox, TOnPath onPath, TOnRefused onRefused);

    // What the window makes of a drag's local files and folders; addresses on the web are
    // ignored, as is a drag that carries any.
    static TDroppedPath<QString> PathOf(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool AcceptWithoutMove(QDropEvent* event);

    TOnPath onPath_;
    TOnRefused onRefused_;
};
