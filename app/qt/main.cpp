#include "app/qt/main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include <utility>

#include "app/common/message_text.h"
#include "app/qt/about.h"
#include "app/qt/group_frame_style.h"
#include "app/qt/open_gpx_dialog.h"
#include "app/qt/program_windows.h"
#include "service/transports/qt_http_cli.h"
#include "ui_main.h"

#ifndef TAVORINE_HOME_PAGE
#define TAVORINE_HOME_PAGE "http://www.tavorine.example/"
#endif

namespace {

// A system menu, a minimise box and a close box; no maximise box, since the size is fixed.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// The counters and the status line size themselves to their text, like the labels in front
// of them, so that no count or status is ever cut off.
void SetAutoSizedText(QLabel* label, const std::string& text)
{
    label->setText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
    label->adjustSize();
}

} // namespace

TWin_Main::TWin_Main(TWaypoints& waypoints, TAddRatingsSettings settings, QWidget* parent, int timeoutMilliseconds)
    : QMainWindow(parent, kWindowFlags), ui(std::make_unique<Ui::TWin_Main>()), messageBoxes_(this)
{
    ui->setupUi(this);
    UseNarrowFont();
    FrameGroupsAsDrawn();
    CreateComponents(waypoints, std::move(settings), timeoutMilliseconds);
    ConnectHandlers();
    SetUpKeyboard();
    SetUpFileDrop();
    setWindowTitle(QStringLiteral("Tavorine"));
    FixSizeAndCentre();
    LoadSettings();
    ResetInfo();
}

TWin_Main::~TWin_Main()
{
    // The job goes with this object's members and unbinds the client's document events; the
    // client, a child object, goes last. The controls go after the members too: the focus
    // leaving them must not reach handlers that use the form, which is gone by then.
    disconnect(qApp, nullptr, this, nullptr);
}

// The form's 8-point font, narrowed. The layout was drawn for a narrow 8-point bitmap font;
// the sans fonts of this platform are about a quarter wider, and at full width the labels
// would run into their fields and the options would be cut off. Qt narrows any font that
// has no condensed face of its own.
void TWin_Main::UseNarrowFont()
{
    QFont narrow = font();
    narrow.setStretch(QFont::Condensed);
    setFont(narrow);
}

// The form's controls sit inside their group boxes only where the title stands in the
// frame's line, as it does on the platform the form was drawn for.
void TWin_Main::FrameGroupsAsDrawn()
{
    auto* style = new TGroupFrameStyle;
    style->setParent(this);
    for (QGroupBox* group : {ui->GroupBox1, ui->GroupBox2, ui->GroupBox3})
        group->setStyle(style);
}

// The parts of the form that are no controls: the file dialog, the HTTP client and the timer;
// and the ratings job that Add Ratings runs.
void TWin_Main::CreateComponents(TWaypoints& waypoints, TAddRatingsSettings settings, int timeoutMilliseconds)
{
    Win_OpenGPX = new TOpenGpxDialog(this);

    http = new TQtHttpCli(this);
    http->setObjectName(QStringLiteral("http"));
    TAddRatingsWindow& window = *this;
    job_ = std::make_unique<TRatingsJob>(waypoints, window, *http, std::move(settings));
    http->OnDocBegin = [this] { return httpDocBegin(); };
    http->OnDocEnd = [this] { httpDocEnd(); };

    timeouttimer = new QTimer(this);
    timeouttimer->setObjectName(QStringLiteral("timeouttimer"));
    timeouttimer->setInterval(timeoutMilliseconds);
}

void TWin_Main::ConnectHandlers()
{
    connect(ui->browse, &QPushButton::clicked, this, &TWin_Main::browseClick);
    connect(ui->add, &QPushButton::clicked, this, &TWin_Main::addClick);
    connect(ui->cancel, &QPushButton::clicked, this, &TWin_Main::cancelClick);
    connect(ui->gpxpath, &QLineEdit::textChanged, this, &TWin_Main::gpxpathChange);
    connect(ui->open, &QAction::triggered, this, &TWin_Main::openClick);
    connect(ui->exit, &QAction::triggered, this, &TWin_Main::exitClick);
    connect(ui->addratings, &QAction::triggered, this, &TWin_Main::addratingsClick);
    connect(ui->homepage, &QAction::triggered, this, &TWin_Main::homepageClick);
    connect(ui->about, &QAction::triggered, this, &TWin_Main::aboutClick);
    connect(timeouttimer, &QTimer::timeout, this, &TWin_Main::timeouttimerTimer);
}

void TWin_Main::ResetInfo()
{
    SetAutoSizedText(ui->waypoints, "0");
    SetAutoSizedText(ui->ratings, "0");
    SetAutoSizedText(ui->pcent, "0");
    SetAutoSizedText(ui->status, "");
}

void TWin_Main::BrowseGpx()
{
    if (!lastChosenGpx_.isEmpty())
        Win_OpenGPX->selectFile(lastChosenGpx_);
    if (Win_OpenGPX->exec() != QDialog::Accepted || Win_OpenGPX->selectedFiles().isEmpty())
        return;
    const QFileInfo chosen(Win_OpenGPX->selectedFiles().constFirst());
    lastChosenGpx_ = chosen.absoluteFilePath();
    ui->gpxpath->setText(QDir::toNativeSeparators(lastChosenGpx_));
}

void TWin_Main::AddRatings(const QString& path)
{
    job_->AddRatings(QFile::encodeName(path).toStdString());
}

void TWin_Main::browseClick()
{
    BrowseGpx();
}

void TWin_Main::openClick()
{
    BrowseGpx();
}

void TWin_Main::exitClick()
{
    close();
}

void TWin_Main::addClick()
{
    AddRatings(ui->gpxpath->text());
}

void TWin_Main::addratingsClick()
{
    AddRatings(ui->gpxpath->text());
}

void TWin_Main::cancelClick()
{
    job_->Cancel();
}

void TWin_Main::timeouttimerTimer()
{
    job_->TimeOut();
}

void TWin_Main::gpxpathChange()
{
    ResetInfo();
}

void TWin_Main::homepageClick()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(TAVORINE_HOME_PAGE)));
}

void TWin_Main::aboutClick()
{
    if (Win_About != nullptr)
        Win_About->exec();
}

bool TWin_Main::httpDocBegin()
{
    return job_->BeginReply();
}

void TWin_Main::httpDocEnd()
{
    job_->EndReply();
}

void TWin_Main::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TWin_Main::FormClose()
{
    // Closing while the names are out stops the run as Cancel does: the request ends at
    // once, the GPX file is left alone, and the program ends as soon as the run has returned.
    if (job_->IsSending())
        job_->Cancel();
    SaveSettings();
}

void TWin_Main::SetWaypointsText(const std::string& text)
{
    SetAutoSizedText(ui->waypoints, text);
}

void TWin_Main::SetRatingsText(const std::string& text)
{
    SetAutoSizedText(ui->ratings, text);
}

void TWin_Main::SetPcentText(const std::string& text)
{
    SetAutoSizedText(ui->pcent, text);
}

void TWin_Main::SetStatusText(TStatusId status)
{
    SetAutoSizedText(ui->status, StatusText(status));
}

void TWin_Main::EnableAddRatings(bool enabled)
{
    if (!enabled)
        KeepFocusOffDisabled(ui->add);
    ui->add->setEnabled(enabled);
    ui->addratings->setEnabled(enabled);
}

void TWin_Main::WaitAWhile(std::chrono::milliseconds pause)
{
    // The window repaints, and Cancel is clicked, inside this loop.
    QEventLoop loop;
    QTimer::singleShot(pause, &loop, &QEventLoop::quit);
    loop.exec();
}

void TWin_Main::EnableCancel(bool enabled)
{
    if (!enabled)
        KeepFocusOffDisabled(ui->cancel);
    ui->cancel->setEnabled(enabled);
    escape_->setEnabled(enabled);
}

void TWin_Main::StartTimeoutTimer()
{
    timeouttimer->start();
}

void TWin_Main::StopTimeoutTimer()
{
    timeouttimer->stop();
}

QList<QRadioButton*> TWin_Main::OptionButtons() const
{
    QList<QRadioButton*> buttons;
    for (const TPlacementName& row : kPlacements) {
        const QString name = QStringLiteral("option_") + QString::fromUtf8(row.name.data(), qsizetype(row.name.size()));
        buttons << findChild<QRadioButton*>(name);
    }
    return buttons;
}

std::optional<TPlacement> TWin_Main::ChosenPlacement() const
{
    const QList<QRadioButton*> buttons = OptionButtons();
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (buttons[i] != nullptr && buttons[i]->isChecked())
            return kPlacements[i].placement;
    }
    return std::nullopt;
}

// The options are exclusive: checking one clears the others.
void TWin_Main::ChoosePlacement(TPlacement placement)
{
    if (const std::optional<int> index = PlacementIndex(placement)) {
        if (QRadioButton* button = OptionButtons().value(*index))
            button->setChecked(true);
    }
}

void TWin_Main::ShowMessage(const std::string& text, TMessageIcon icon)
{
    messenger_->ShowMessage(text, icon);
}

void TWin_Main::Report(const TMessage& message)
{
    messenger_->Report(message);
}

void TWin_Main::ShowSendingProgress(const TSendingProgress& progress)
{
    launcher_.Show(progress);
}
