#include "app/qt/file_drop.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <utility>
#include <vector>

#include "app/common/dropped_file.h"

TFileDrop::TFileDrop(QWidget* window, QLineEdit* pathBox, TOnPath onPath, TOnRefused onRefused)
    : QObject(window), onPath_(std::move(onPath)), onRefused_(std::move(onRefused))
{
    setObjectName(QStringLiteral("fileDrop"));
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    pathBox->installEventFilter(this);
}

TDroppedPath<QString> TFileDrop::PathOf(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return {};
    std::vector<QString> dropped;
    for (const QUrl& url : data->urls()) {
        // An address on the web is no file to rewrite in place: the whole drag is refused.
        if (!url.isLocalFile())
            return {};
        dropped.push_back(url.toLocalFile());
    }
    const auto isFolder = [](const QString& path) { return QFileInfo(path).isDir(); };
    const auto folderOf = [](const QString& path) { return QFileInfo(path).absolutePath(); };
    TDroppedPath<QString> drop = DroppedPath(dropped, isFolder, folderOf);
    drop.path = QDir::toNativeSeparators(drop.path);
    return drop;
}

// The file stays where it is: the window only reads its name. A drag that offers a move (Shift
// held in many file managers) must not be answered with one, or its source would delete the
// file once dropped.
bool TFileDrop::AcceptWithoutMove(QDropEvent* event)
{
    for (const Qt::DropAction action : {Qt::LinkAction, Qt::CopyAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

// A drag of addresses is this filter's to take or refuse, on the path box too: the box would
// take a refused one as text and type "file:///..." at its cursor. Any other drag passes.
bool TFileDrop::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drag = static_cast<QDropEvent*>(event);
    if (drag->mimeData() == nullptr || !drag->mimeData()->hasUrls())
        return QObject::eventFilter(watched, event);
    const TDroppedPath<QString> drop = PathOf(drag->mimeData());
    if (drop.answer == TDropAnswer::Ignored) {
        drag->ignore();
        return true;
    }
    if (AcceptWithoutMove(drag) && type == QEvent::Drop) {
        if (drop.answer == TDropAnswer::Taken)
            onPath_(drop.path);
        else
            // After the drop has returned: a file manager waits for its drop to end, and the
            // message box would hold it until the user closes it.
            QMetaObject::invokeMethod(
                this, [this] { onRefused_(); }, Qt::QueuedConnection);
    }
    return true;
}
