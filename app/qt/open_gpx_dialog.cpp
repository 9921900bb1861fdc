#include "app/qt/open_gpx_dialog.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>
#include <algorithm>

namespace {

// Room for the folder list beside a name, size, type and date column that need not be cut.
constexpr QSize kFirstSize(780, 460);

} // namespace

TOpenGpxDialog::TOpenGpxDialog(QWidget* parent) : TOpenGpxDialog(parent, TDialogSettingsAside())
{
}

TOpenGpxDialog::TOpenGpxDialog(QWidget* parent, const TDialogSettingsAside&)
    : QFileDialog(parent, tr("Select GPX File"))
{
    setObjectName(QStringLiteral("Win_OpenGPX"));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    setDefaultSuffix(QStringLiteral("gpx"));
    // A pocket query's zip and a Garmin GGZ are rated as they come, so they are offered beside
    // the GPX files; Qt parts the patterns of an entry with spaces where Windows takes semicolons.
    setNameFilters({tr("GPX Files, Pocket Queries and GGZ Files (*.gpx *.zip *.ggz)"), tr("GPX Files (*.gpx)"),
        tr("All Files (*)")});

    // Qt's own first size leaves the type and date columns cut short. The user's later
    // resizing is kept for the rest of the run: this is only where the dialog starts.
    QSize first = kFirstSize;
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen())
        first = first.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(first);
}

// Qt's dialog writes its settings as it goes, after this body has run: they are held aside
// until the object is gone altogether.
TOpenGpxDialog::~TOpenGpxDialog()
{
    auto* settingsAside = new TDialogSettingsAside;
    connect(this, &QObject::destroyed, [settingsAside] { delete settingsAside; });
}

// Enter in the file name box while its completion list is open accepts the dialog with the
// list still open: left open, the list would take the program's next mouse click (the first
// click on Add Ratings did nothing) just to close itself. Whatever list is open when the
// modal dialog ends belongs to it, and goes with it.
void TOpenGpxDialog::done(int result)
{
    for (int left = 8; left > 0; --left) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr)
            break;
        popup->close();
    }
    QFileDialog::done(result);
}

void TOpenGpxDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // The folder's entries arrive after the dialog shows, and again for each folder visited.
    if (!watchingFolders_) {
        if (auto* model = findChild<QFileSystemModel*>()) {
            connect(model, &QFileSystemModel::directoryLoaded, this, &TOpenGpxDialog::FitColumns, Qt::QueuedConnection);
            watchingFolders_ = true;
        }
    }
    FitColumns();
}

// Widens each column that is narrower than its heading or the entries it shows, and gives
// the name what the others leave. Columns are never narrowed: the user's widths stand.
void TOpenGpxDialog::FitColumns()
{
    auto* tree = findChild<QTreeView*>();
    if (tree == nullptr) // a dialog of the desktop's own
        return;
    QHeaderView* header = tree->header();
    // The entries' own widths, through the interface where Qt makes them public.
    const QAbstractItemView* view = tree;
    int others = 0;
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int wanted = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        if (header->sectionSize(column) < wanted)
            header->resizeSection(column, wanted);
        others += header->sectionSize(column);
    }
    const int rest = view->viewport()->width() - others;
    const int name = std::max(view->sizeHintForColumn(0), header->sectionSizeHint(0));
    if (header->sectionSize(0) < std::max(rest, name))
        header->resizeSection(0, std::max(rest, name));
}
